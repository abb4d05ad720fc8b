// What the Command tab refuses before anything runs: docker commands other than run, options
// the tool does not have, and commands that need a terminal.
#include "state/run/ImportedCommandChecks.h"
#include "state/run/RunArguments.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

QStringList cleanedWords(const char *text)
{
    return cleanArgumentTokens(tokenizeArguments(QString::fromUtf8(text)));
}

TEST(ImportedCommandChecks, OnlyDockerRunLinesAreImported)
{
    const struct {
        const char *typed;
        const char *named; // nullptr: not refused
    } cases[] = {
        {"docker ps -a", "docker ps"},
        {"docker container ls --all", "docker container ls"},
        {"docker image pull nginx", "docker image"},
        {"docker", "docker"},
        {"docker run -d nginx", nullptr},
        {"docker container run nginx", nullptr},
        {"container list", nullptr},
        {"run -d nginx", nullptr},
        {"ps", nullptr}, // the tool's own answer
    };
    for (const auto &c : cases) {
        const std::optional<QString> problem =
            dockerCommandProblem(tokenizeArguments(QString::fromUtf8(c.typed)));
        if (!c.named) {
            EXPECT_FALSE(problem) << c.typed;
            continue;
        }
        ASSERT_TRUE(problem) << c.typed;
        EXPECT_TRUE(problem->startsWith(u"Only docker run commands can be imported, not \""_s +
                                        QString::fromUtf8(c.named) + u"\"."_s))
            << problem->toStdString();
    }
}

TEST(ImportedCommandChecks, OptionsTheToolDoesNotHaveAreListedTogether)
{
    const struct {
        const char *text;
        QStringList unknown;
    } cases[] = {
        {"docker run -d --privileged --hostname=web -P -p 80:80 nginx",
         {u"--privileged"_s, u"--hostname"_s, u"-P"_s}},
        {"run -itP nginx", {u"-P"_s}},
        {"run -dp 80:80 --privileged nginx", {u"--privileged"_s}}, // the group's last option takes a value
        {"run --privileged -e A=1 --privileged nginx", {u"--privileged"_s}},
        // Values are no options, whatever they look like, nor is anything after the image.
        {"run -e -x --name=-y -p8080:80 -v a:/b --rm -it -m 1g -c 2 --debug nginx --privileged -Z", {}},
        {"run --restart always --add-host a:1 nginx", {u"--add-host"_s}},
        {"create --progress plain nginx", {u"--progress"_s}},
        {"run --progress plain nginx", {}},
        {"exec --name x web sh", {u"--name"_s}},
        {"exec -it -u 0 -w /srv web sh", {}},
        {"list --everything", {}}, // no table of its options here: the tool answers
    };
    for (const auto &c : cases)
        EXPECT_EQ(unknownToolOptions(cleanedWords(c.text)), c.unknown) << c.text;

    EXPECT_EQ(unknownOptionsProblem(cleanedWords("run --privileged nginx")),
              u"container run has no option --privileged. Remove it and press Run again."_s);
    EXPECT_EQ(
        unknownOptionsProblem(cleanedWords("create -P --privileged --gpus all nginx")),
        u"container create has no options -P, --privileged and --gpus. Remove them and press Run again."_s);
    EXPECT_FALSE(unknownOptionsProblem(cleanedWords("run -d nginx")));
}

TEST(ImportedCommandChecks, AnInteractiveTerminalRunNeedsATerminal)
{
    const struct {
        const char *text;
        bool needs;
    } cases[] = {
        {"run -it alpine sh", true},
        {"docker run --rm -ti alpine sh", true},
        {"run -i -t alpine sh", true},
        {"run --interactive --tty alpine", true},
        {"exec -it web sh", true},
        {"run -dit alpine sh", false},
        {"run -it --detach alpine sh", false},
        {"run -i alpine cat", false},
        {"run -t alpine top", false},
        {"create -it alpine sh", false},
        {"run alpine sh -it", false},    // the container's own words
        {"run -e -it alpine sh", false}, // a value
        {"start -ai web", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(needsTerminal(cleanedWords(c.text)), c.needs) << c.text;
}

} // namespace
