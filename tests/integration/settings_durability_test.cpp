// Settings and entrypoint scripts are never half written: a writer killed at any moment leaves
// each value whole (the generation before or the one it was writing), and the next writer is
// never blocked by what the killed one left behind.
#include "WriterGenerations.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <thread>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// How long a writer may take to print its next line before it counts as blocked. Only a
// guard against hanging: a writer waiting behind a lock would wait for its staleness (30 s).
constexpr int blockedAfterMs = 20000;

class KilledWriter : public ::testing::Test {
  protected:
    void killRepeatedly();

    // Starts a writer of settings or scripts at the next unused generation, of `size` elements.
    void startWriter(QProcess &writer, int size, std::optional<int> generations = std::nullopt)
    {
        roundFirst = nextGeneration;
        QStringList args{writesScripts ? u"script"_s : u"settings"_s, QString::number(roundFirst),
                         QString::number(size)};
        if (writesScripts)
            args.append(scriptPath);
        if (generations)
            args.append(QString::number(*generations));
        roundSizes[roundFirst] = size;
        writer.start(u"" SETTINGS_WRITER_PATH ""_s, args);
        ASSERT_TRUE(writer.waitForStarted());
    }

    // Reads finished generations from the writer's output until `lines` more have arrived.
    void waitForLines(QProcess &writer, int lines)
    {
        for (int read = 0; read < lines;) {
            if (!writer.canReadLine()) {
                ASSERT_TRUE(writer.waitForReadyRead(blockedAfterMs))
                    << "the writer made no progress: " << writer.readAllStandardError().toStdString();
                continue;
            }
            noteLine(writer.readLine());
            ++read;
        }
    }
    void noteLine(const QByteArray &line)
    {
        const qint64 generation = line.trimmed().toLongLong();
        ASSERT_EQ(generation, underWay()) << line.toStdString();
        lastPrinted = generation;
    }
    void kill(QProcess &writer)
    {
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());
        for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                noteLine(line);
        }
        // The generation the killed writer may have been writing is never used again.
        nextGeneration = underWay() + 1;
    }

    // The generations a value may hold now: the last finished one and the one under way.
    QList<qint64> possibleGenerations() const
    {
        QList<qint64> possible;
        if (lastPrinted)
            possible.append(*lastPrinted);
        if (writerKilled)
            possible.append(underWay());
        return possible;
    }
    // The generation the current writer is writing (or was, when it was killed).
    qint64 underWay() const
    {
        return lastPrinted && *lastPrinted >= roundFirst ? *lastPrinted + 1 : roundFirst;
    }
    // The set size of the writer that wrote a generation.
    int sizeOf(qint64 generation) const { return std::prev(roundSizes.upper_bound(generation))->second; }

    // What the writer wrote holds one whole generation, and nothing is missing once a
    // generation has been finished.
    void expectWholeValues()
    {
        if (writesScripts)
            expectWholeScript();
        else
            expectWholeSettings();
    }

    // Reads the settings back in a fresh process, as the next start of the app would.
    void expectWholeSettings()
    {
        QProcess reader;
        reader.start(u"" SETTINGS_WRITER_PATH ""_s, {u"read"_s});
        ASSERT_TRUE(reader.waitForFinished(blockedAfterMs));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
        const QList<qint64> possible = possibleGenerations();
        ASSERT_GE(lines.size(), 3);
        for (int i = 0; i < 2; ++i) {
            // "<key> <present> <elements...>"
            const QByteArray line = lines[i];
            const qsizetype keyEnd = line.indexOf(' ');
            ASSERT_GT(keyEnd, 0) << line.left(200).toStdString();
            const QByteArray key = line.left(keyEnd);
            const QByteArray present = line.mid(keyEnd + 1, 1);
            const QByteArray elements = line.mid(keyEnd + 3);
            SCOPED_TRACE(key.toStdString());
            if (present == "0") {
                EXPECT_FALSE(lastPrinted) << "the value is missing";
                continue;
            }
            QSet<QString> stored;
            for (const QByteArray &element : elements.split(' '))
                stored.insert(QString::fromUtf8(element));
            EXPECT_TRUE(std::any_of(possible.cbegin(), possible.cend(),
                                    [&](qint64 g) { return stored == test::generationSet(g, sizeOf(g)); }))
                << "not one whole generation: " << elements.left(200).toStdString();
        }
        EXPECT_EQ(lines[2], "status 0") << "the settings file cannot be read";
    }

    void expectWholeScript()
    {
        const QList<qint64> possible = possibleGenerations();
        QFile script(scriptPath);
        if (!script.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(lastPrinted) << "the script is missing";
            return;
        }
        const QString text = QString::fromUtf8(script.readAll());
        EXPECT_TRUE(std::any_of(possible.cbegin(), possible.cend(),
                                [&](qint64 g) { return text == test::generationScript(g, sizeOf(g)); }))
            << "not one whole script: " << text.left(200).toStdString();
        EXPECT_EQ(QFileInfo(scriptPath).permissions() & 0x0777, QFileDevice::Permissions(0x0755));
    }

    test::TempHome home;
    QString scriptPath = home.path() + u"/entrypoint_generation.sh"_s;
    std::map<qint64, int> roundSizes; // by the first generation of each writer
    bool writerKilled = true;
    bool writesScripts = false;
    std::optional<qint64> lastPrinted;
    qint64 nextGeneration = 1;
    qint64 roundFirst = 1;
};

} // namespace

// A fixed sequence of moments: after 0 to 4 finished generations and a pause of up to 8 ms,
// with 1 to 1,000 elements, so the kills land at different places of a write.
void KilledWriter::killRepeatedly()
{
    std::mt19937 random(20261215);
    const int sizes[] = {1, 3, 40, 200, 1000};
    const QString lockFile = home.path() + u"/.config/Moorline/Moorline.conf.lock"_s;
    int killsWithLockLeft = 0;
    for (int kill = 0; kill < 25; ++kill) {
        SCOPED_TRACE(kill);
        const int size = sizes[random() % std::size(sizes)];
        const int lines = int(random() % 5);
        const auto pause = std::chrono::microseconds(random() % 8000);
        QProcess writer;
        startWriter(writer, size);
        // The first line of each writer after a kill shows that nothing left behind blocks it.
        waitForLines(writer, kill == 0 ? lines : std::max(lines, 1));
        // Only moves the kill to another point of the next write; nothing depends on its length.
        std::this_thread::sleep_for(pause);
        this->kill(writer);
        if (QFile::exists(lockFile))
            ++killsWithLockLeft;
        expectWholeValues();
        if (HasFatalFailure())
            return;
    }
    if (!writesScripts)
        std::printf("kills that left the settings lock behind: %d of 25\n", killsWithLockLeft);

    // A writer that runs to its end leaves exactly its last generation, and no lock.
    QProcess writer;
    startWriter(writer, 200, 3);
    waitForLines(writer, 3);
    ASSERT_TRUE(writer.waitForFinished(blockedAfterMs));
    EXPECT_EQ(writer.exitCode(), 0);
    writerKilled = false; // nothing is under way any more
    expectWholeValues();
    EXPECT_FALSE(QFile::exists(lockFile));
}

TEST_F(KilledWriter, SettingsStayWholeAndTheNextWriterGoesOn)
{
    killRepeatedly();
}

TEST_F(KilledWriter, AnEntrypointScriptIsNeverMissingOrPartial)
{
    writesScripts = true;
    killRepeatedly();
}

TEST_F(KilledWriter, AnEmptyLockLeftBehindDoesNotStallTheNextWrite)
{
    // What a writer killed between creating the settings lock and writing into it leaves.
    const QString folder = home.path() + u"/.config/Moorline"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile lock(folder + u"/Moorline.conf.lock"_s);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    QProcess writer;
    startWriter(writer, 3, 1);
    waitForLines(writer, 1);
    ASSERT_TRUE(writer.waitForFinished(blockedAfterMs));
    EXPECT_EQ(writer.exitCode(), 0);
    writerKilled = false;
    expectWholeValues();
    EXPECT_FALSE(lock.exists());
}
