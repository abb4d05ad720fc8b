// The reader of a build's plain progress text: the tool's own samples, pieces cut anywhere,
// interleaved steps, names it does not know, failures and cancellation.
#include "state/build/BuildProgress.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Six steps in the order they ran, each line carrying its step's number. Step 5 ends in CACHED and
// has no time, and step 4 has output lines that start with a time stamp; the checks below rely on
// both. The plain literals take the u prefix and the _s suffix from the first and last piece.
const QString success =
    u"#1 [resolver] fetching image...docker.io/library/alpine:3.20\n"
    "#1 DONE 0.0s\n\n"
    "#2 [internal] load build definition from Dockerfile\n"
    "#2 transferring dockerfile: 112B done\n"
    "#2 DONE 0.0s\n\n"
    "#3 [1/3] FROM docker.io/library/alpine:3.20\n"
    "#3 DONE 0.1s\n\n"
    "#4 [2/3] RUN apk add --no-cache curl\n"
    "#4 0.412 fetch https://dl-cdn.alpinelinux.org/alpine/v3.20/main/aarch64/APKINDEX.tar.gz\n"
    "#4 2.108 OK: 12 MiB in 23 packages\n"
    "#4 DONE 2.3s\n\n"
    "#5 [3/3] COPY site /srv\n"
    "#5 CACHED\n\n"
    "#6 exporting to oci image format\n"
    "#6 exporting layers 0.2s done\n"
    "#6 sending tarball 0.1s done\n"
    "#6 DONE 0.4s\n"_s;

// Feeds the text in slices of the given size, as a pipe might deliver it, and then closes the
// reader. The size has to be above zero, or the loop would never advance.
BuildProgress readInPieces(const QString &text, qsizetype piece)
{
    BuildProgress progress;
    // mid() shortens the last slice when fewer characters remain.
    for (qsizetype at = 0; at < text.size(); at += piece)
        progress.feed(text.mid(at, piece));
    progress.finish();
    return progress;
}

// Slices of one character split every number, keyword and line break, slices of seven cut lines at
// shifting places, and the last size feeds all at once. The same result is expected each time, so
// the reader has to hold back an unfinished line between calls.
TEST(BuildProgress, ReadsTheSuccessSampleWhateverThePieces)
{
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), success.size()}) {
        const BuildProgress progress = readInPieces(success, piece);
        const QList<BuildStep> &steps = progress.steps();
        ASSERT_EQ(steps.size(), 6) << piece;
        EXPECT_EQ(steps[0].name, u"[resolver] fetching image...docker.io/library/alpine:3.20"_s);
        // The list counts from 0 and the tool from 1, so step #4 sits at index 3.
        EXPECT_EQ(steps[3].number, 4);
        EXPECT_EQ(steps[3].name, u"[2/3] RUN apk add --no-cache curl"_s);
        EXPECT_EQ(steps[3].state, BuildStepState::Done);
        // The exact comparison works as long as the reader converts "2.3" straight to a double,
        // without arithmetic on it.
        EXPECT_EQ(steps[3].seconds, 2.3);
        // The leading stamps 0.412 and 2.108 are cut off, and the DONE line counts as state, not
        // as output.
        EXPECT_EQ(
            steps[3].output,
            (QStringList{u"fetch https://dl-cdn.alpinelinux.org/alpine/v3.20/main/aarch64/APKINDEX.tar.gz"_s,
                         u"OK: 12 MiB in 23 packages"_s}));
        EXPECT_EQ(steps[4].state, BuildStepState::Cached);
        EXPECT_FALSE(steps[4].seconds.has_value());
        // Only a stamp at the start is removed; a time inside the line, such as "0.2s done", is
        // part of the output.
        EXPECT_EQ(steps[5].output,
                  (QStringList{u"exporting layers 0.2s done"_s, u"sending tarball 0.1s done"_s}));
        EXPECT_EQ(progress.failedStep(), -1);
        EXPECT_TRUE(progress.errorLine().isEmpty());
    }
}

TEST(BuildProgress, AFailedStepKeepsItsErrorAndTheToolsLine)
{
    BuildProgress progress;
    progress.feed(
        u"#4 [2/3] RUN exit 3\n#4 0.100 before\n"
        "#4 ERROR: process \"/bin/sh -c exit 3\" did not complete successfully: exit code: 3\n"
        "------\n > [2/3] RUN exit 3:\n0.100 before\n------\n"
        "Error: unknown: \"failed to solve: process \"/bin/sh -c exit 3\" did not complete successfully: "
        "exit code: 3\""_s);
    progress.finish(); // the last line came without its line break
    // failedStep() is an index into steps(), not the tool's number: step #4 is the only one here,
    // so it is 0.
    ASSERT_EQ(progress.failedStep(), 0);
    const BuildStep &step = progress.steps().first();
    EXPECT_EQ(step.state, BuildStepState::Error);
    EXPECT_EQ(step.error, u"process \"/bin/sh -c exit 3\" did not complete successfully: exit code: 3"_s);
    EXPECT_EQ(step.output, QStringList{u"before"_s}) << "the summary block is not read twice";
    EXPECT_EQ(
        progress.errorLine(),
        u"unknown: \"failed to solve: process \"/bin/sh -c exit 3\" did not complete successfully: exit code: 3\""_s);
    EXPECT_FALSE(progress.dockerfileErrorLine().has_value());

    BuildProgress syntax;
    syntax.feed(
        u"Error: unknown: \"failed to solve: dockerfile parse error on line 3: unknown instruction: FORM\"\n"_s);
    EXPECT_EQ(syntax.dockerfileErrorLine(), 3);
}

// The second "#3 [app 1/2]" header resumes the step instead of adding one, and the "#3 ..." pause
// marker leaves no output. "#x" and the plain line belong to no step and are dropped.
TEST(BuildProgress, InterleavedStepsUnknownNamesAndCancellation)
{
    BuildProgress progress;
    progress.feed(u"#3 [app 1/2] RUN make\n#3 0.101 compiling\n#3 ...\n\n"
                  "#4 [frontend-from-the-future] something new\n#4 12.35 its line\n\n"
                  "#3 [app 1/2] RUN make\n#3 104.2 linking\n#3 WARN: slow disk\n"
                  "#4 CANCELED\n#x not a step\nplain noise\n"
                  "Error: interrupted: \"exiting on signal 2\"\n"_s);
    // Step #4 was closed by its own CANCELED line. Step #3 got no closing line, so without this
    // call it would not count as cancelled.
    progress.settleRunning(BuildStepState::Cancelled);
    const QList<BuildStep> &steps = progress.steps();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].output, (QStringList{u"compiling"_s, u"linking"_s, u"WARN: slow disk"_s}));
    EXPECT_EQ(steps[0].state, BuildStepState::Cancelled);
    EXPECT_EQ(steps[1].name, u"[frontend-from-the-future] something new"_s) << "kept as written";
    EXPECT_EQ(steps[1].output, QStringList{u"its line"_s});
    EXPECT_EQ(steps[1].state, BuildStepState::Cancelled);
    EXPECT_EQ(progress.errorLine(), u"interrupted: \"exiting on signal 2\""_s);
}

TEST(BuildProgress, OutputStaysBounded)
{
    BuildProgress progress;
    progress.feed(u"#1 [1/1] RUN yes\n"_s);
    QString lines;
    for (int i = 0; i < BuildProgress::maxOutputLines + 10; ++i)
        lines += u"#1 0.100 line %1\n"_s.arg(i);
    progress.feed(lines);
    // Three times the allowed length, yet it takes up one line of output. It has no line break, so
    // it is only read by finish().
    progress.feed(u"#1 0.200 "_s + QString(BuildProgress::maxLineLength * 3, u'x'));
    progress.finish();
    const BuildStep &step = progress.steps().first();
    EXPECT_EQ(step.output.size(), BuildProgress::maxOutputLines);
    EXPECT_EQ(step.droppedOutput, 11);
    EXPECT_EQ(step.output.first(), u"line 11"_s);
    for (const QString &line : step.output)
        EXPECT_LE(line.size(), BuildProgress::maxLineLength);
}

} // namespace
