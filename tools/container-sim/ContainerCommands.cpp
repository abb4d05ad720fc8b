// list, inspect, start, stop, kill, delete, prune and exec (logs: LogCommands.cpp).

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ContainerConfig.h"
#include "JsonWriter.h"
#include "Order.h"
#include "Resources.h"
#include "Runtime.h"
#include "ShellInterpreter.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace sim {

void cmdList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container list"_s,
        u"container list [--all] [--format <format>] [--quiet] [--debug]"_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false, u"failed to list containers"_s);

    QList<ContainerRecord> rows;
    for (const ContainerRecord &record : inArbitraryOrder(store, containersInOrder(store))) {
        if (!record.isMachine() && (parsed.has(u"all"_s) || record.isRunning()))
            rows.append(record);
    }
    if (parsed.has(u"quiet"_s)) {
        QStringList ids;
        for (const ContainerRecord &record : rows)
            ids.append(record.id());
        writeLines(ids);
        return;
    }
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (const ContainerRecord &record : rows)
            elements.append(legacyMode() ? legacyContainerJson(store, record)
                                         : writeCompactJson(containerResource(store, record)));
        writeJsonList(elements);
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
    static const CommandSpec spec{u"container inspect"_s,
                                  u"container inspect [--debug] <containers> ..."_s,
                                  {},
                                  {{u"containers"_s, true, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, false, u"failed to list containers"_s);
    const auto find = [&](const QString &id) {
        const ContainerRecord record = findContainer(store, id);
        return record.isNull() ? QJsonObject() : containerResource(store, record);
    };
    printFoundOrFail(store, parsed.positionals(), find, u"container"_s, true);
}

void cmdStart(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container start"_s,
        u"container start [--attach] [--interactive] [--debug] <container-id>"_s,
        {flag(u"attach"_s, {u"-a"_s, u"--attach"_s}), flag(u"interactive"_s, {u"-i"_s, u"--interactive"_s})},
        {{u"container-id"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString id = parsed.positionals().first();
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
    keepAfterStart(store, record, outcome);
    store.save();
    if (parsed.has(u"attach"_s)) {
        writeOut(outcome.output);
        throw CliExit{outcome.exitCode, {}};
    }
    printLine(id);
}

namespace {

// stop, kill and delete check their ids before they look at the state: some ids or --all,
// not both (delete words the conflict a little differently).
void requireContainerIds(const ParsedArgs &parsed, const QString &conflictNoun)
{
    if (parsed.positionals().isEmpty() && !parsed.has(u"all"_s))
        fail(u"no containers specified and --all not supplied"_s);
    if (!parsed.positionals().isEmpty() && parsed.has(u"all"_s))
        fail(u"explicitly supplied container %1 conflict with the --all flag"_s.arg(conflictNoun));
}

// The ids given, or with --all those of the containers selected() keeps (machines never), in
// the arbitrary order of the service's list.
QStringList containerIdsOrAll(const StateStore &store, const ParsedArgs &parsed,
                              const std::function<bool(const ContainerRecord &)> &selected)
{
    return namesOrAll(parsed, [&] {
        QStringList ids;
        for (const ContainerRecord &record : inArbitraryOrder(store, containersInOrder(store))) {
            if (!record.isMachine() && selected(record))
                ids.append(record.id());
        }
        return ids;
    });
}

QString containerNotFound(const QString &verb, const QString &id)
{
    return u"internalError: \"failed to %1 container\" (cause: \"notFound: \"container with ID %2 not found\"\")"_s
        .arg(verb, id);
}

// stop and kill share their shape: IDs or --all, each handled ID printed.
void stopOrKill(StateStore &store, const QStringList &args, const QString &verb)
{
    const bool isKill = verb == u"kill"_s;
    CommandSpec spec{
        u"container "_s + verb,
        isKill
            ? u"container kill [--all] [--signal <signal>] [--debug] [<container-ids> ...]"_s
            : u"container stop [--all] [--signal <signal>] [--time <time>] [--debug] [<container-ids> ...]"_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), option(u"signal"_s, {u"-s"_s, u"--signal"_s})},
        {{u"container-ids"_s, false, true}}};
    if (!isKill)
        spec.options.append(integerOption(u"time"_s, {u"-t"_s, u"--time"_s}, int32Min, int32Max));
    const ParsedArgs parsed = parseArgs(spec, args);
    requireContainerIds(parsed, u"IDs"_s);
    requireService(store, true);
    Batch batch;
    // stop --all covers every container, stopped ones too; kill --all only the running ones.
    batch.names = containerIdsOrAll(
        store, parsed, [&](const ContainerRecord &record) { return !isKill || record.isRunning(); });
    batch.arbitraryOrder = !isKill; // the tool stops its containers concurrently
    batch.act = [&](const QString &id) {
        ContainerRecord record = findContainer(store, id);
        if (record.isNull())
            return BatchStep::failed(containerNotFound(verb, id));
        if (record.isRunning()) {
            record.markStopped();
            keepOrForget(store, record);
        }
        return BatchStep::line(id);
    };
    runBatch(store, batch);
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
        u"container delete [--all] [--force] [--debug] [<container-ids> ...]"_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), flag(u"force"_s, {u"-f"_s, u"--force"_s})},
        {{u"container-ids"_s, false, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireContainerIds(parsed, u"ID(s)"_s);
    requireService(store, true);
    const bool force = parsed.has(u"force"_s);
    Batch batch;
    batch.names = containerIdsOrAll(
        store, parsed, [&](const ContainerRecord &record) { return force || !record.isRunning(); });
    batch.arbitraryOrder = true; // the tool deletes its containers concurrently
    batch.act = [&](const QString &id) {
        const ContainerRecord record = findContainer(store, id);
        if (record.isNull())
            return BatchStep::failed(containerNotFound(u"delete"_s, id));
        if (record.isRunning() && !force)
            return BatchStep::failed(
                u"internalError: \"failed to delete container\" (cause: \"invalidState: \"container %1 is running and can not be deleted\"\")"_s
                    .arg(id));
        forgetContainer(store, id);
        return BatchStep::line(id);
    };
    runBatch(store, batch);
}

void cmdPrune(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container prune"_s, u"container prune [--debug]"_s, {}};
    parseArgs(spec, args);
    requireService(store, true);
    qint64 reclaimed = 0;
    Batch batch;
    for (const ContainerRecord &record : containersInOrder(store)) {
        if (!record.isRunning() && !record.isMachine())
            batch.names.append(record.id());
    }
    batch.act = [&](const QString &id) {
        reclaimed += containerDiskBytes(store, findContainer(store, id));
        forgetContainer(store, id);
        return BatchStep::line(id);
    };
    batch.afterOutput = [&](const QByteArray &) { printReclaimed(reclaimed); };
    runBatch(store, batch);
}

void cmdExec(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container exec"_s,
                                  u"container exec [<options>] <container-id> <arguments> ..."_s,
                                  processOptions() +
                                      QList<OptionSpec>{flag(u"detach"_s, {u"-d"_s, u"--detach"_s})},
                                  {{u"container-id"_s}},
                                  1};
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.passthrough().isEmpty())
        failSpecUsage(spec, u"Missing expected argument '<arguments> ...'"_s);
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
