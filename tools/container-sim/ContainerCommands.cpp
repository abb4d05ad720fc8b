// list, inspect, start, stop, kill, delete, prune, logs and exec.

#include "ArgParser.h"
#include "Cli.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Resources.h"
#include "Runtime.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace sim {

void inspectNamedResources(StateStore &store, const QStringList &args, const QString &noun,
                           const QString &argumentLabel, QJsonObject (*resource)(const QJsonObject &record))
{
    const CommandSpec spec{u"container %1 inspect"_s.arg(noun),
                           u"container %1 inspect [--debug] <%2> ..."_s.arg(noun, argumentLabel),
                           {}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().isEmpty())
        failUsage(u"Missing expected argument '<%1> ...'"_s.arg(argumentLabel), spec.usage, spec.path);
    requireService(store, false);
    const QJsonObject records = store.section(noun + u's');
    QStringList missing;
    QJsonArray found;
    for (const QString &name : parsed.positionals()) {
        if (records.contains(name))
            found.append(resource(records.value(name).toObject()));
        else
            missing.append(name);
    }
    if (!missing.isEmpty()) {
        missing.sort();
        fail(noun + u" not found: "_s + missing.join(u", "_s));
    }
    writeOut(writePrettyJson(found) + '\n');
}

void requireService(StateStore &store, bool forUpdate, const QString &wrapperMessage)
{
    if (forUpdate)
        store.beginUpdate();
    else
        store.load();
    if (!store.serviceRunning())
        failServiceDown(wrapperMessage);
}

namespace {

QStringList sortedJoin(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

void cmdList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container list"_s,
                                  u"container list [--all] [--format <format>] [--quiet] [--debug]"_s,
                                  {flag(u"all"_s, {u"-a"_s, u"--all"_s}),
                                   option(u"format"_s, {u"--format"_s}),
                                   flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    if (!parsed.positionals().isEmpty())
        failUsage(u"Unexpected argument '%1'"_s.arg(parsed.positionals().first()), spec.usage, spec.path);
    requireService(store, false, u"failed to list containers"_s);

    QList<ContainerRecord> rows;
    for (const ContainerRecord &record : containersInOrder(store)) {
        if (parsed.has(u"all"_s) || record.isRunning())
            rows.append(record);
    }
    if (parsed.has(u"quiet"_s)) {
        QByteArray out;
        for (const ContainerRecord &record : rows)
            out += record.id().toUtf8() + '\n';
        writeOut(out);
        return;
    }
    if (format == u"json"_s) {
        QByteArray out = "[";
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0)
                out += ',';
            out += legacyMode() ? legacyContainerJson(store, rows[i])
                                : writeCompactJson(containerResource(store, rows[i]));
        }
        writeOut(out + "]\n");
        return;
    }
    QList<QStringList> table{
        {u"ID"_s, u"IMAGE"_s, u"OS"_s, u"ARCH"_s, u"STATE"_s, u"IP"_s, u"CPUS"_s, u"MEMORY"_s, u"STARTED"_s}};
    for (const ContainerRecord &record : rows)
        table.append(containerTableRow(store, record));
    writeOut(renderTable(table));
}

void cmdInspect(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container inspect"_s, u"container inspect [--debug] <containers> ..."_s, {}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().isEmpty())
        failUsage(u"Missing expected argument '<containers> ...'"_s, spec.usage, spec.path);
    requireService(store, false, u"failed to list containers"_s);
    QStringList missing;
    QJsonArray found;
    for (const QString &id : parsed.positionals()) {
        const ContainerRecord record = findContainer(store, id);
        if (record.isNull())
            missing.append(id);
        else
            found.append(containerResource(store, record));
    }
    if (!missing.isEmpty()) {
        missing.removeDuplicates();
        fail(u"container not found: "_s + sortedJoin(missing).join(u", "_s));
    }
    writeOut(writePrettyJson(found) + '\n');
}

void cmdStart(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container start"_s,
        u"container start [--attach] [--interactive] [--debug] <container-id>"_s,
        {flag(u"attach"_s, {u"-a"_s, u"--attach"_s}), flag(u"interactive"_s, {u"-i"_s, u"--interactive"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString id = singlePositional(parsed, spec, u"container-id"_s);
    requireService(store, true);
    ContainerRecord record = findContainer(store, id);
    if (record.isNull())
        fail(u"get failed: container %1 not found"_s.arg(id));
    if (record.isRunning()) {
        if (parsed.has(u"attach"_s))
            fail(u"attach is currently unsupported on already running containers"_s);
        printLine(id);
        return;
    }
    const StartOutcome outcome = startContainer(store, record);
    if (outcome.exited)
        keepOrForget(store, record);
    else
        putContainer(store, record);
    store.save();
    if (parsed.has(u"attach"_s)) {
        writeOut(outcome.output);
        throw CliExit{outcome.exitCode, {}};
    }
    printLine(id);
}

namespace {

// stop and kill share their shape: IDs or --all, each handled ID printed.
void stopOrKill(StateStore &store, const QStringList &args, const QString &verb)
{
    const bool isKill = verb == u"kill"_s;
    const CommandSpec spec{
        u"container "_s + verb,
        isKill
            ? u"container kill [--all] [--signal <signal>] [--debug] <container-ids> ..."_s
            : u"container stop [--all] [--signal <signal>] [--time <time>] [--debug] <container-ids> ..."_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), option(u"signal"_s, {u"-s"_s, u"--signal"_s}),
         option(u"time"_s, {u"-t"_s, u"--time"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (isKill && parsed.has(u"time"_s))
        failUsage(u"Unknown option '--time'"_s, spec.usage, spec.path);
    if (parsed.positionals().isEmpty() && !parsed.has(u"all"_s))
        fail(u"no containers specified and --all not supplied"_s);
    requireService(store, true);
    QStringList ids = parsed.positionals();
    if (parsed.has(u"all"_s)) {
        ids.clear();
        for (const ContainerRecord &record : containersInOrder(store)) {
            if (record.isRunning())
                ids.append(record.id());
        }
    }
    QStringList errors;
    QByteArray out;
    for (const QString &id : ids) {
        ContainerRecord record = findContainer(store, id);
        if (record.isNull()) {
            errors.append(
                u"internalError: \"failed to %1 container\" (cause: \"notFound: \"container with ID %2 not found\"\")"_s
                    .arg(verb, id));
            continue;
        }
        if (record.isRunning()) {
            record.markStopped();
            keepOrForget(store, record);
        }
        out += id.toUtf8() + '\n';
    }
    store.save();
    writeOut(out);
    if (!errors.isEmpty())
        fail(errors.join(u'\n'));
}

} // namespace

void cmdStop(StateStore &store, const QStringList &args)
{
    stopOrKill(store, args, u"stop"_s);
}

void cmdKill(StateStore &store, const QStringList &args)
{
    stopOrKill(store, args, u"kill"_s);
}

void cmdDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container delete"_s,
        u"container delete [--all] [--force] [--debug] <container-ids> ..."_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), flag(u"force"_s, {u"-f"_s, u"--force"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().isEmpty() && !parsed.has(u"all"_s))
        fail(u"no containers specified and --all not supplied"_s);
    requireService(store, true);
    const bool force = parsed.has(u"force"_s);
    QStringList ids = parsed.positionals();
    if (parsed.has(u"all"_s)) {
        ids.clear();
        for (const ContainerRecord &record : containersInOrder(store)) {
            if (force || !record.isRunning())
                ids.append(record.id());
        }
    }
    QStringList errors;
    QByteArray out;
    for (const QString &id : ids) {
        const ContainerRecord record = findContainer(store, id);
        if (record.isNull()) {
            errors.append(
                u"internalError: \"failed to delete container\" (cause: \"notFound: \"container with ID %1 not found\"\")"_s
                    .arg(id));
            continue;
        }
        if (record.isRunning() && !force) {
            errors.append(
                u"internalError: \"failed to delete container\" (cause: \"invalidState: \"container %1 is running and can not be deleted\"\")"_s
                    .arg(id));
            continue;
        }
        forgetContainer(store, id);
        out += id.toUtf8() + '\n';
    }
    store.save();
    writeOut(out);
    if (!errors.isEmpty())
        fail(errors.join(u'\n'));
}

void cmdPrune(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container prune"_s, u"container prune [--debug]"_s, {}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (!parsed.positionals().isEmpty())
        failUsage(u"Unexpected argument '%1'"_s.arg(parsed.positionals().first()), spec.usage, spec.path);
    requireService(store, true);
    qint64 reclaimed = 0;
    QByteArray out;
    for (const ContainerRecord &record : containersInOrder(store)) {
        if (record.isRunning())
            continue;
        const QString id = record.id();
        reclaimed += containerDiskBytes(store, record);
        forgetContainer(store, id);
        out += id.toUtf8() + '\n';
    }
    store.save();
    writeOut(out);
    flushOut();
    printErrLine(u"Reclaimed %1 in disk space"_s.arg(byteCountText(reclaimed)));
}

void cmdLogs(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container logs"_s,
                                  u"container logs [--follow] [--boot] [-n <n>] [--debug] <container-id>"_s,
                                  {flag(u"follow"_s, {u"-f"_s, u"--follow"_s}),
                                   flag(u"boot"_s, {u"--boot"_s}), option(u"n"_s, {u"-n"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().size() != 1)
        failUsage(u"Missing expected argument '<container-id>'"_s, spec.usage, spec.path);
    bool numeric = true;
    const int lines = parsed.has(u"n"_s) ? parsed.value(u"n"_s).toInt(&numeric) : -1;
    if (!numeric)
        failUsage(u"The value '%1' is invalid for '-n <n>'"_s.arg(parsed.value(u"n"_s)), spec.usage,
                  spec.path);
    const QString id = parsed.positionals().first();
    requireService(store, false);
    if (findContainer(store, id).isNull())
        fail(
            u"failed to get logs for container %1 (cause: \"internalError: \"failed to open container logs: notFound: \"container with ID %1 not found\"\"\")"_s
                .arg(id));
    QFile file(
        store.path(u"containers/"_s + id + (parsed.has(u"boot"_s) ? u"/vminitd.log"_s : u"/stdio.log"_s)));
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
}

void cmdExec(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container exec"_s,
        u"container exec [<options>] <container-id> <arguments> ..."_s,
        {flag(u"detach"_s, {u"-d"_s, u"--detach"_s}), flag(u"interactive"_s, {u"-i"_s, u"--interactive"_s}),
         flag(u"tty"_s, {u"-t"_s, u"--tty"_s}), option(u"env"_s, {u"-e"_s, u"--env"_s}),
         option(u"env-file"_s, {u"--env-file"_s}), option(u"user"_s, {u"-u"_s, u"--user"_s}),
         option(u"uid"_s, {u"--uid"_s}), option(u"gid"_s, {u"--gid"_s}),
         option(u"workdir"_s, {u"-w"_s, u"--workdir"_s, u"--cwd"_s})},
        1};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().isEmpty())
        failUsage(u"Missing expected argument '<container-id>'"_s, spec.usage, spec.path);
    if (parsed.passthrough().isEmpty())
        failUsage(u"Missing expected argument '<arguments> ...'"_s, spec.usage, spec.path);
    const QString id = parsed.positionals().first();
    requireService(store, true);
    ContainerRecord record = findContainer(store, id);
    if (record.isNull())
        fail(u"get failed: container %1 not found"_s.arg(id));
    if (!record.isRunning())
        fail(u"container %1 is not running"_s.arg(id));
    QString user = parsed.value(u"user"_s);
    if (user.isEmpty() && parsed.has(u"uid"_s))
        user = parsed.value(u"uid"_s) + (parsed.has(u"gid"_s) ? u":"_s + parsed.value(u"gid"_s) : QString());
    ContainerView view = containerView(store, record, user, parsed.values(u"env"_s));
    if (parsed.has(u"workdir"_s))
        view.workingDirectory = parsed.value(u"workdir"_s);
    const ProcessResult result = runInContainer(view, parsed.passthrough());
    putContainer(store, record);
    store.save();
    if (parsed.has(u"detach"_s)) {
        printLine(id);
        return;
    }
    writeOut(result.out);
    flushOut();
    writeErr(result.err);
    if (result.code != 0)
        throw CliExit{result.code, {}};
}

} // namespace sim
