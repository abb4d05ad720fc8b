// What the Command tab refuses before anything runs: docker commands other than run, options
// the tool does not have, and commands that need a terminal.
#include "state/run/CommandImportArguments.h"
#include "state/run/ImportedCommandChecks.h"
#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Runs a typed command through tokenizing and cleaning, so the checks below get the cleaned word
// list. The text may begin with docker or directly with the subcommand; the cases use both forms.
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
        // The plain tokens go in here, not cleanedWords, because the leading docker decides the
        // outcome: "docker ps" is refused while "ps" alone passes.
        const std::optional<QString> problem =
            dockerCommandProblem(tokenizeArguments(QString::fromUtf8(c.typed)));
        if (!c.named) {
            EXPECT_FALSE(problem) << c.typed;
            continue;
        }
        // ASSERT leaves the test at a missing problem, since the next line dereferences the
        // optional.
        ASSERT_TRUE(problem) << c.typed;
        // The closing quote and full stop are part of the expected prefix, so the named command
        // must end there: "docker image pull nginx" is named as "docker image" only, "docker
        // container ls --all" keeps both words but not the option.
        EXPECT_TRUE(problem->startsWith(u"Only docker run commands can be imported, not \""_s +
                                        QString::fromUtf8(c.named) + u"\"."_s))
            << problem->toStdString();
    }
}

TEST(ImportedCommandChecks, OptionsTheToolDoesNotHaveAreListedTogether)
{
    // The expected list is in order of first appearance, holds a repeated option once, drops an
    // attached value (--hostname=web gives --hostname) and picks a single letter out of a group
    // (-itP gives -P).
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
    // In "run -dp 80:80 --privileged nginx" the p at the end of the group takes 80:80, so the scan
    // goes on and finds --privileged. Were 80:80 read as the image, everything after it would be
    // skipped and the list would be empty.
    for (const auto &c : cases)
        EXPECT_EQ(unknownToolOptions(cleanedWords(c.text)), c.unknown) << c.text;

    // The whole sentence is compared because its wording follows the count: one option gives
    // "option" and "it", several give "options" and "them", joined by commas with "and" before the
    // last.
    EXPECT_EQ(unknownOptionsProblem(cleanedWords("run --privileged nginx")),
              u"container run has no option --privileged. Remove it and press Run again."_s);
    EXPECT_EQ(
        unknownOptionsProblem(cleanedWords("create -P --privileged --gpus all nginx")),
        u"container create has no options -P, --privileged and --gpus. Remove them and press Run again."_s);
    EXPECT_FALSE(unknownOptionsProblem(cleanedWords("run -d nginx")));
}

TEST(ImportedCommandChecks, AnInteractiveTerminalRunNeedsATerminal)
{
    // True needs both the interactive and the terminal option, grouped or separate, on run or
    // exec, and no detach option. So -dit is false, and so is create with -it.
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

TEST(ImportedCommandChecks, TheImageIsTheFirstWordNoOptionTakes)
{
    // The tool's run and create options: those that take the next word as their value, and flags.
    const QStringList valueOptions =
        u"-e --env --env-file --gid -u --user --uid -w --workdir --cwd --ulimit -c --cpus -m --memory "
        u"-a --arch --cap-add --cap-drop --cidfile --dns --dns-domain --dns-option --dns-search "
        u"--entrypoint --init-image -k --kernel --kernel-arg -l --label --masked-path --mount --name "
        u"--network --os --platform -p --publish --publish-socket --read-only-path --runtime --shm-size "
        u"--tmpfs -v --volume --scheme --progress --max-concurrent-downloads"_s.split(u' ');
    const QStringList flags = u"-i --interactive -t --tty -d --detach --no-dns --init --read-only --rm "
                              u"--remove --rosetta --ssh --virtualization"_s.split(u' ');
    const auto check = [](const QStringList &arguments, qsizetype image) {
        // Every option fails at the same lines inside the lambda, so the trace adds the command
        // that was being checked.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // The search starts at index 1, behind the subcommand. This and the two checks below must
        // agree on which words are options and which are values.
        EXPECT_EQ(imageTokenIndex(arguments, 1), image);
        EXPECT_EQ(imageReferenceInCommand(arguments.join(u' ')), u"img"_s);
        EXPECT_EQ(unknownToolOptions(arguments), QStringList());
    };
    // The "2" is a decoy: an option missing from the value-taking ones would leave it as the first
    // free word, giving index 2 instead of 3.
    for (const QString &option : valueOptions)
        check({u"run"_s, option, u"2"_s, u"img"_s}, 3);
    // The opposite mistake shows here: a flag treated as taking a value would swallow img, and no
    // image would be left at index 2.
    for (const QString &flag : flags)
        check({u"run"_s, flag, u"img"_s}, 2);

    // A whole number of CPUs by its short option is accepted.
    EXPECT_EQ(runOptionsProblem(cleanedWords("run -c 2 nginx")), std::nullopt);
    EXPECT_EQ(unknownOptionsProblem(cleanedWords("run -c 2 nginx")), std::nullopt);
}

TEST(ImportedCommandChecks, ContainerNamesHoldTwoTo63Characters)
{
    // Lengths 1 and 64 sit just outside the accepted range, 2 and 63 on its edges. A leading dash
    // is refused although a dash inside the name is fine.
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {u"a"_s, false},    {u"ab"_s, true},        {QString(63, u'a'), true}, {QString(64, u'a'), false},
        {u"-web"_s, false}, {u"web_1.a-b"_s, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(containerNameProblem(c.name) == std::nullopt, c.accepted) << c.name.toStdString();
}

} // namespace
