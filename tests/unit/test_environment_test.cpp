// The temporary home and the stand-in tool's environment give every variable back as it was
// before, also one a test changed directly, so cases run in one process never leak into each
// other.
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

TEST(TestEnvironment, EveryVariableIsBackAsItWasAfterwards)
{
    const struct {
        const char *name;
        QByteArray before; // null: not set
    } cases[] = {
        {"HOME", "/home/before"},
        {"XDG_RUNTIME_DIR", {}},
        {"CONTAINER_APP_ROOT", {}},
        {"CONTAINER_SIM_PULL_DELAY_MS", "300"},
        {"CONTAINER_SIM_FAULTS", R"({"list": {"exit": 3}})"},
        {"CONTAINER_SIM_LEGACY", {}},
        {"CONTAINER_SIM_MACOS", "15"},
        {"CONTAINER_SIM_SEED", "7"},
        {"MOORLINE_TEST_EXTRA", "kept"},
    };
    test::EnvironmentOverrides outside; // this process's own values come back after the test
    for (const auto &c : cases) {
        if (c.before.isNull())
            outside.unset(c.name);
        else
            outside.set(c.name, c.before);
    }

    {
        test::TempHome home;
        test::SimEnvironment sim{home};
        EXPECT_EQ(qEnvironmentVariable("HOME"), home.path());
        EXPECT_EQ(qEnvironmentVariable("CONTAINER_APP_ROOT"), home.path() + u"/app-root"_s);
        EXPECT_EQ(qgetenv("CONTAINER_SIM_PULL_DELAY_MS"), "0");
        EXPECT_FALSE(qEnvironmentVariableIsSet("CONTAINER_SIM_FAULTS")); // the stand-in as it comes
        EXPECT_FALSE(qEnvironmentVariableIsSet("CONTAINER_SIM_MACOS"));
        EXPECT_EQ(qgetenv("CONTAINER_SIM_SEED"), "7"); // orders stay reproducible

        qputenv("CONTAINER_SIM_SEED", "8");

        qputenv("CONTAINER_SIM_LEGACY", "1"); // by the test itself
        sim.setVariable("CONTAINER_SIM_FAULTS", u"{}"_s);
        sim.setVariable("CONTAINER_SIM_FAULTS", u"{\"*\": {\"sleepMs\": 1}}"_s);
        home.setVariable("MOORLINE_TEST_EXTRA", u"changed"_s);
        home.setVariable("MOORLINE_TEST_EXTRA", u"changed again"_s);
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qEnvironmentVariableIsSet(c.name), !c.before.isNull());
        EXPECT_EQ(qgetenv(c.name), c.before);
    }
}
