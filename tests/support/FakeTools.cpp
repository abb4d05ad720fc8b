#include "support/FakeTools.h"

#include "cli/CommandText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <qcorotimer.h>

using namespace Qt::StringLiterals;

namespace moorline::test {

namespace {

// The pattern as a shell case pattern: '*' stays a wildcard, everything else is quoted.
QString casePattern(const QString &pattern)
{
    QStringList parts = pattern.split(u'*');
    for (QString &part : parts)
        part = part.isEmpty() ? QString() : shellWord(part);
    return parts.join(u'*');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

} // namespace

bool matchesPattern(const QString &pattern, const QString &arguments)
{
    const QStringList parts = pattern.split(u'*');
    if (parts.size() == 1)
        return pattern == arguments;
    if (!arguments.startsWith(parts.first()) || !arguments.endsWith(parts.last()))
        return false;
    qsizetype position = parts.first().size();
    const qsizetype end = arguments.size() - parts.last().size();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        position = arguments.indexOf(parts.at(i), position);
        if (position < 0 || position + parts.at(i).size() > end)
            return false;
        position += parts.at(i).size();
    }
    return position <= end;
}

void RecordingToolRunner::setTable(ToolTable table)
{
    m_table = std::move(table);
    m_counts.clear();
}

const Reply *RecordingToolRunner::reply(const QString &call)
{
    m_calls.append(call);
    m_counts.resize(m_table.size());
    for (qsizetype i = 0; i < m_table.size(); ++i) {
        if (!matchesPattern(m_table.at(i).pattern, call))
            continue;
        const QList<Reply> &replies = m_table.at(i).replies;
        if (replies.isEmpty())
            return nullptr;
        return &replies.at(std::min<qsizetype>(m_counts[i]++, replies.size() - 1));
    }
    return nullptr;
}

CLIResult RecordingToolRunner::resultOf(const Reply *reply, const RunOptions &options)
{
    if (!reply)
        return {};
    CLIResult result{reply->exitCode, QString(), QString::fromUtf8(reply->stderr), RunEnding::Exited, {}};
    if (options.keepStandardOutputBytes)
        result.stdoutBytes = reply->stdout;
    else
        result.stdout = QString::fromUtf8(reply->stdout);
    return result;
}

QCoro::Task<CLIResult> RecordingToolRunner::run(QStringList args, RunOptions options)
{
    const QString call = args.join(u' ');
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const Reply *answer = reply(call);
    CLIResult result = resultOf(answer, options);
    if (answer && !answer->stdoutChunks.isEmpty())
        result.stdout = QString::fromUtf8(answer->stdoutChunks.join());
    if (!answer || !(options.onStandardOutput || options.onStandardError))
        co_return result;
    // Each chunk arrives from the event loop, as from a real child.
    const QList<QByteArray> chunks =
        answer->stdoutChunks.isEmpty() ? QList<QByteArray>{answer->stdout} : answer->stdoutChunks;
    for (const QByteArray &chunk : chunks) {
        if (options.onStandardOutput && !chunk.isEmpty())
            options.onStandardOutput(chunk);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (options.onStandardError && !answer->stderr.isEmpty())
        options.onStandardError(answer->stderr);
    co_return result;
}

QCoro::Task<CLIResult> RecordingToolRunner::runExecutable(QString program, QStringList arguments,
                                                          std::optional<QProcessEnvironment>,
                                                          RunOptions options)
{
    const QString call = (QStringList{program} + arguments).join(u' ');
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return resultOf(reply(call), options);
}

ScriptedTool::ScriptedTool(const QString &folder, const ToolTable &table) : m_folder(folder)
{
    QDir().mkpath(folder);
    QString script = u"#!/bin/sh\nargs=\"$*\"\nhere=%1\nprintf '%s\\n' \"$args\" >> \"$here/calls\"\n"_s.arg(
        shellWord(folder));
    // Each rule counts its calls in a file of its own to pick its reply.
    script +=
        u"next() { n=$(( $(cat \"$here/count$1\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$here/count$1\"; }\n"_s;
    script += u"case \"$args\" in\n"_s;
    for (qsizetype rule = 0; rule < table.size(); ++rule) {
        const QList<Reply> &replies = table.at(rule).replies;
        script += u"%1) next %2\n  case $n in\n"_s.arg(casePattern(table.at(rule).pattern)).arg(rule);
        for (qsizetype i = 0; i < replies.size(); ++i) {
            const QString stem = u"%1/reply%2-%3"_s.arg(folder).arg(rule).arg(i);
            writeFile(stem + u".out"_s, replies.at(i).stdout);
            writeFile(stem + u".err"_s, replies.at(i).stderr);
            const QString when = i + 1 == replies.size() ? u"*"_s : QString::number(i + 1);
            script += u"  %1) cat %2; cat %3 >&2; exit %4 ;;\n"_s
                          .arg(when, shellWord(stem + u".out"_s), shellWord(stem + u".err"_s))
                          .arg(replies.at(i).exitCode);
        }
        script += u"  esac ;;\n"_s;
    }
    script += u"esac\nexit 0\n"_s;
    writeScript(folder, u"container"_s, script.toUtf8());
}

QStringList ScriptedTool::calls() const
{
    QFile file(m_folder + u"/calls"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace moorline::test
