// The lines a logs window keeps, and how a shell command reaches a terminal.
#include "cli/CommandText.h"
#include "platform/TerminalCommand.h"
#include "state/containers/ContainerLogFeed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

QStringList kept(const LogLines &lines)
{
    QStringList all;
    for (qsizetype i = 0; i < lines.size(); ++i)
        all.append(lines.at(i));
    return all;
}

TEST(LogLines, PiecesThatEndInsideALineWaitForTheRest)
{
    LogLines lines(100);
    EXPECT_EQ(lines.append(u"one\ntw"_s), QStringList{u"one"_s});
    EXPECT_EQ(lines.append(u"o\r\n"_s), QStringList{u"two"_s}); // CRLF ends a line too
    EXPECT_EQ(lines.append(u"\nthree"_s), QStringList{QString()});
    EXPECT_EQ(lines.addLine(u"notice"_s), (QStringList{u"three"_s, u"notice"_s}));
    EXPECT_EQ(kept(lines), (QStringList{u"one"_s, u"two"_s, QString(), u"three"_s, u"notice"_s}));
    EXPECT_EQ(lines.text(), u"one\ntwo\n\nthree\nnotice"_s);
}

TEST(LogLines, KeepsTheNewestLinesUpToItsCapacity)
{
    LogLines lines(3);
    const QStringList added = lines.append(u"a\nb\nc\nd\ne\n"_s);
    EXPECT_EQ(added, (QStringList{u"c"_s, u"d"_s, u"e"_s})); // only what is still kept
    EXPECT_EQ(kept(lines), (QStringList{u"c"_s, u"d"_s, u"e"_s}));
    EXPECT_EQ(lines.dropped(), 2);
    // A line with no break at all stays bounded: it is cut.
    LogLines endless(10);
    endless.append(QString(LogLines::maxLineLength * 2 + 5, u'x'));
    EXPECT_EQ(endless.size(), 2);
    EXPECT_EQ(endless.flushPartial(), QStringList{QString(5, u'x')});
}

TEST(LogLines, LinesLongerThanTheMaximumAreCutWhetherOrNotTheyEnd)
{
    const qsizetype max = LogLines::maxLineLength;
    const QString full(max, u'x');
    const struct {
        const char *what;
        QStringList pieces;
        QStringList keptAfterFlush;
    } cases[] = {
        {"complete line of two maxima and five", {full + full + u"abcde\n"_s}, {full, full, u"abcde"_s}},
        {"waiting part of exactly the maximum, then its break", {full, u"\n"_s}, {full}},
        {"waiting part one over the maximum, then its break", {full + u'y', u"\n"_s}, {full, u"y"_s}},
        {"no break at all", {full + u"abcde"_s}, {full, u"abcde"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogLines lines(10);
        for (const QString &piece : c.pieces)
            lines.append(piece);
        lines.flushPartial();
        EXPECT_EQ(kept(lines), c.keptAfterFlush);
    }
}

TEST(LogLines, FindAllCountsEveryOccurrenceCaseInsensitively)
{
    LogLines lines(2);
    lines.append(u"dropped needle\nNeedle and needle\nnone\n"_s);
    EXPECT_EQ(lines.findAll(u"needle"_s), (QList<LogMatch>{{0, 0}, {0, 11}}));
    EXPECT_TRUE(lines.findAll(QString()).isEmpty());
    // Overlapping text is counted once per non-overlapping place.
    LogLines runs(5);
    runs.append(u"aaaa\n"_s);
    EXPECT_EQ(runs.findAll(u"aa"_s).size(), 2);
}

TEST(OneLineError, TheToolsFirstLineWithoutItsPrefix)
{
    const struct {
        QString stderrText;
        int exitCode;
        QString expected;
    } cases[] = {
        {u"Error: container db is not running\n"_s, 1, u"container db is not running"_s},
        {u"\nError: internalError: \"failed to list containers\"\nEnsure container system service has been started with `container system start`.\n"_s,
         1, u"internalError: \"failed to list containers\""_s},
        {u"  \nError: boom\n"_s, 1, u"boom"_s}, // a blank first line is no message
        {QString(), 3, u"The container tool failed with exit code 3."_s},
        {QString(), -1, u"The container tool could not be started."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(oneLineError(c.stderrText, c.exitCode), c.expected) << c.stderrText.toStdString();
}

TEST(TerminalCommand, EveryTerminalGetsTheCommandAsSeparateWords)
{
    const QStringList command{u"/opt/container"_s, u"exec"_s, u"-it"_s, u"web; rm -rf ~"_s, u"sh"_s};
    const QList<TerminalLaunch> launches = linuxTerminalLaunches(command, u"/opt/My Term/term"_s);
    ASSERT_GE(launches.size(), 3);
    EXPECT_EQ(launches.at(0), (TerminalLaunch{u"x-terminal-emulator"_s, QStringList{u"-e"_s} + command}));
    // $TERMINAL names a program, spaces and all; it is never split or given to a shell.
    EXPECT_EQ(launches.at(1), (TerminalLaunch{u"/opt/My Term/term"_s, QStringList{u"-e"_s} + command}));
    EXPECT_EQ(launches.at(2), (TerminalLaunch{u"gnome-terminal"_s, QStringList{u"--"_s} + command}));
    for (const TerminalLaunch &launch : launches)
        EXPECT_TRUE(launch.arguments.endsWith(command.last()) &&
                    launch.arguments.contains(u"web; rm -rf ~"_s))
            << launch.program.toStdString();
    // No $TERMINAL: straight to the common ones; a repeat is tried once.
    EXPECT_EQ(linuxTerminalLaunches(command, QString()).at(1).program, u"gnome-terminal"_s);
    EXPECT_EQ(linuxTerminalLaunches(command, u"xterm"_s).at(1).program, u"xterm"_s);
    EXPECT_EQ(linuxTerminalLaunches(command, u"xterm"_s).size(),
              linuxTerminalLaunches(command, QString()).size());
    EXPECT_TRUE(linuxTerminalLaunches({}, QString()).isEmpty());
}

TEST(TerminalCommand, ShellQuotingReadsBackAsTheSameWords)
{
    EXPECT_EQ(shellQuoted({u"/usr/bin/container"_s, u"exec"_s, u"-it"_s, u"web"_s}),
              u"/usr/bin/container exec -it web"_s);
    EXPECT_EQ(shellQuoted({u"a b"_s, u"it's"_s, u"$(x)"_s, QString()}), u"'a b' 'it'\\''s' '$(x)' ''"_s);
}

} // namespace
