#include "support/SimEnvironment.h"

#include "cli/ContainerCLI.h"
#include "support/TempHome.h"

#include <QFile>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace moorline::test {

QString simToolPath()
{
    return QStringLiteral(CONTAINER_SIM_PATH);
}

void setSimKernel(ContainerCLI &tool, const QString &folder)
{
    QFile kernel(folder + u"/vmlinux"_s);
    ASSERT_TRUE(kernel.open(QIODevice::WriteOnly));
    kernel.write("kernel");
    kernel.close();
    const QStringList set{u"system"_s, u"kernel"_s, u"set"_s, u"--binary"_s, kernel.fileName()};
    const CLIResult result = QCoro::waitFor(tool.run(set));
    ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
}

SimEnvironment::SimEnvironment(const TempHome &home, Seed seed) : m_appRoot(home.path() + u"/app-root"_s)
{
    setVariable("CONTAINER_APP_ROOT", m_appRoot);
    setVariable("CONTAINER_SIM_PULL_DELAY_MS", u"0"_s);
    for (const char *name :
         {"CONTAINER_SIM_FAULTS", "CONTAINER_SIM_CATALOG", "CONTAINER_SIM_LEGACY",
          "CONTAINER_SIM_FOLLOW_POLL_MS", "CONTAINER_SIM_MACOS", "CONTAINER_SIM_STATS_INTERVAL_MS"})
        m_variables.unset(name);
    // A seed given from outside stays: it makes the tool's list orders of a failing run come back.
    m_variables.keep("CONTAINER_SIM_SEED");
    if (seed == Seed::Empty)
        return;
    ContainerCLI tool(QStringList{simToolPath()});
    const QStringList seedDemo{u"sim"_s, u"seed-demo"_s};
    const CLIResult result = QCoro::waitFor(tool.run(seedDemo));
    if (result.exitCode != 0)
        m_failure = u"container sim seed-demo exited with %1: %2"_s.arg(result.exitCode).arg(result.stderr);
}

void SimEnvironment::setVariable(const char *name, const QString &value)
{
    m_variables.set(name, QFile::encodeName(value));
}

} // namespace moorline::test
