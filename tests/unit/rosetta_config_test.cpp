// The one config.toml edit the Rosetta fix makes: rosetta = false in [build], the rest kept.
#include "state/build/RosettaConfig.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Both texts are whole files, so a change outside the edited line fails a case as well.
struct EditCase {
    const char *name;
    QString before;
    QString after;
};

// Comments, blank lines, a second "cpus" key and a table after [build] are here to show damage
// from a careless edit. The key to change is indented, has a trailing comment and is not the first
// in its table.
const QString sampleConfig = u"# my settings\n"
                             "[container]\n"
                             "cpus = 4 # plenty\n"
                             "\n"
                             "[build]\n"
                             "# the builder's size\n"
                             "cpus = 6\n"
                             "  rosetta = true   # needed for amd64\n"
                             "memory = \"4gb\"\n"
                             "\n"
                             "[dns]\n"
                             "domain = \"test\"\n"_s;

TEST(RosettaConfig, SetsRosettaOffInTheBuildTableAndKeepsEverythingElse)
{
    // Only the value and the spaces around it are rewritten: three spaces before a comment become
    // one, and a value that touched its equals sign gets a space. A new table goes to the end
    // after a blank line, or without one into an empty file. Where dotted keys already define the
    // table, the new key takes the dotted form, because TOML does not allow a [build] header after
    // them.
    const QList<EditCase> cases{
        {"an existing key keeps its indentation and comment", sampleConfig,
         QString(sampleConfig)
             .replace(u"  rosetta = true   # needed for amd64"_s, u"  rosetta = false # needed for amd64"_s)},
        {"a [build] table without the key gets it first", u"[build]\ncpus = 2\n[dns]\nrosetta = true\n"_s,
         u"[build]\nrosetta = false\ncpus = 2\n[dns]\nrosetta = true\n"_s},
        {"rosetta in another table is not it; [build.x] is not [build]",
         u"[machine]\nrosetta = true\n[build.extra]\nrosetta = true\n"_s,
         u"[machine]\nrosetta = true\n[build.extra]\nrosetta = true\n\n[build]\nrosetta = false\n"_s},
        {"no file yet", QString(), u"[build]\nrosetta = false\n"_s},
        {"a quoted key and a spaced header", u"[ \"build\" ]\n\"rosetta\"=true\n"_s,
         u"[ \"build\" ]\n\"rosetta\"= false\n"_s},
        {"a top-level dotted key", u"build.rosetta = true\n[dns]\n"_s, u"build.rosetta = false\n[dns]\n"_s},
        {"dotted build keys made the table: no second [build]", u"build.cpus = 2\n[dns]\ndomain = \"x\"\n"_s,
         u"build.cpus = 2\nbuild.rosetta = false\n[dns]\ndomain = \"x\"\n"_s},
        {"a header inside a multi-line string is text",
         u"[container]\nnote = \"\"\"\n[build]\nrosetta = true\n\"\"\"\n"_s,
         u"[container]\nnote = \"\"\"\n[build]\nrosetta = true\n\"\"\"\n\n[build]\nrosetta = false\n"_s},
        {"CRLF line endings stay", u"[build]\r\nrosetta = true\r\ncpus = 2\r\n"_s,
         u"[build]\r\nrosetta = false\r\ncpus = 2\r\n"_s},
        {"an array of tables named build is no [build]", u"[[build]]\nrosetta = true\n"_s,
         u"[[build]]\nrosetta = true\n\n[build]\nrosetta = false\n"_s},
    };
    for (const EditCase &c : cases) {
        // The second parameter may be left out when the caller does not want the reason for a
        // refusal.
        const std::optional<QString> after = withBuildRosettaOff(c.before);
        ASSERT_TRUE(after.has_value()) << c.name;
        // As standard strings the two texts are readable in a failure message, with their line
        // endings visible.
        EXPECT_EQ(after->toStdString(), c.after.toStdString()) << c.name;
    }
}

TEST(RosettaConfig, AnInlineBuildTableIsLeftForTheUser)
{
    QString problem;
    // TOML closes an inline table at its brace, so neither a [build] header nor a dotted key can
    // extend it. The function returns no text at all, and the caller has nothing to write by
    // mistake.
    EXPECT_FALSE(withBuildRosettaOff(u"build = { rosetta = true }\n"_s, &problem).has_value());
    EXPECT_TRUE(problem.contains(u"inline"_s)) << problem.toStdString();
}

TEST(RosettaConfig, RecognisesTheToolsRosettaFailures)
{
    EXPECT_TRUE(isRosettaFailure(u"Error: rosetta was requested but is not supported on this machine"_s));
    EXPECT_TRUE(isRosettaFailure(u"Error: internalError: \"failed to install rosetta (cause: declined)\""_s));
    // "failed to" also occurs in ordinary build errors, so those words without rosetta must not
    // bring up the fix.
    EXPECT_FALSE(isRosettaFailure(u"Error: unknown: \"failed to solve: process did not complete\""_s));
}

} // namespace
