// logs (with -f, -n and --boot) and `sim log`, which appends to a container's log.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "StateView.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QString logPath(const StateStore &store, const QString &id, bool boot)
{
    return store.path(u"containers/"_s + id + (boot ? u"/vminitd.log"_s : u"/stdio.log"_s));
}

// How often a follow looks at the file (CONTAINER_SIM_FOLLOW_POLL_MS, default 100).
unsigned long followPollMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("CONTAINER_SIM_FOLLOW_POLL_MS", &ok);
    return ok && value >= 0 ? static_cast<unsigned long>(value) : 100;
}

// Prints what is appended to the file from offset on until the process is killed. A file
// that shrinks was truncated by a start: the new run is printed from its beginning.
[[noreturn]] void follow(const QString &path, qint64 offset)
{
    const unsigned long pollMs = followPollMs();
    for (;;) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (file.size() < offset)
                offset = 0;
            if (file.size() > offset && file.seek(offset)) {
                const QByteArray appended = file.read(file.size() - offset);
                offset += appended.size();
                writeOut(appended);
                flushOut();
            }
        }
        QThread::msleep(pollMs);
    }
}

} // namespace

void cmdLogs(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container logs"_s,
                                  u"container logs [--follow] [--boot] [-n <n>] [--debug] <container-id>"_s,
                                  {flag(u"boot"_s, {u"--boot"_s}),
                                   flag(u"follow"_s, {u"-f"_s, u"--follow"_s}),
                                   integerOption(u"n"_s, {u"-n"_s}, int64Min, int64Max)},
                                  {{u"container-id"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const qint64 lines = parsed.integer(u"n"_s, -1);
    const QString id = parsed.positionals().first();
    requireService(store, false);
    if (findContainer(store, id).isNull())
        fail(
            u"failed to get logs for container %1 (cause: \"internalError: \"failed to open container logs: notFound: \"container with ID %1 not found\"\"\")"_s
                .arg(id));
    const QString path = logPath(store, id, parsed.has(u"boot"_s));
    QFile file(path);
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qint64 end = text.size();
    while (text.startsWith('\n'))
        text.remove(0, 1);
    while (text.endsWith('\n'))
        text.chop(1);
    if (lines >= 0) {
        QList<QByteArray> kept;
        for (const QByteArray &line : text.split('\n')) {
            if (!line.isEmpty())
                kept.append(line);
        }
        text = kept.mid(std::max<qsizetype>(0, kept.size() - lines)).join('\n');
    }
    if (!text.isEmpty())
        writeOut(text + '\n');
    if (parsed.has(u"follow"_s)) {
        flushOut();
        follow(path, end);
    }
}

void cmdSimLog(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container sim log"_s,
                                  u"container sim log [--boot] [--truncate] <container-id> [<line> ...]"_s,
                                  {flag(u"boot"_s, {u"--boot"_s}), flag(u"truncate"_s, {u"--truncate"_s})},
                                  {{u"container-id"_s}},
                                  1};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString id = parsed.positionals().first();
    store.load();
    if (findContainer(store, id).isNull())
        fail(u"container %1 not found"_s.arg(id));
    QByteArray appended;
    const QStringList given = parsed.passthrough(); // lines may start with "-"
    if (given.isEmpty()) {
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            appended = input.readAll();
    }
    for (const QString &line : given)
        appended += line.toUtf8() + '\n';
    QFile file(logPath(store, id, parsed.has(u"boot"_s)));
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (parsed.has(u"truncate"_s) ? QIODevice::Truncate : QIODevice::Append);
    if (!file.open(mode) || file.write(appended) != appended.size())
        fail(u"cannot write the log of %1"_s.arg(id));
}

} // namespace sim
