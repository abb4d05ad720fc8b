// builder start|status|stop|delete: the builder container `buildkit` that builds run in.

#include "ArgParser.h"
#include "Builder.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Resources.h"
#include "StateView.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const QString builderId = u"buildkit"_s;

// Runs another command of the stand-in on a fresh store without its output; its errors end
// this invocation.
void runQuietly(Command command, const QString &root, const QStringList &args)
{
    setQuietOutput(true);
    try {
        StateStore store(root);
        command(store, args);
    } catch (...) {
        setQuietOutput(false);
        throw;
    }
    setQuietOutput(false);
}

ContainerRecord builderRecord(const StateStore &store)
{
    return ContainerRecord(store.record(u"containers"_s, builderId));
}

qint64 parseMemoryMiB(const ParsedArgs &parsed)
{
    if (!parsed.has(u"memory"_s))
        return 0;
    return static_cast<qint64>(parseSizeText(parsed.value(u"memory"_s)) / (1024.0 * 1024.0));
}

} // namespace

void ensureBuilder(const QString &appRoot, qint64 cpus, qint64 memoryMiB)
{
    cpus = cpus > 0 ? cpus : 2;
    memoryMiB = memoryMiB > 0 ? memoryMiB : 2048;
    StateStore store(appRoot);
    store.load();
    const ContainerRecord record = builderRecord(store);
    if (!record.isNull()) {
        const QJsonObject resources = record.configuration().value(u"resources"_s).toObject();
        const bool same = resources.value(u"cpus"_s).toInteger() == cpus &&
                          resources.value(u"memoryInBytes"_s).toInteger() == memoryMiB * 1024 * 1024;
        if (record.state() == u"stopping"_s)
            fail(
                u"invalidState: \"builder is stopping, please wait until it is fully stopped before proceeding\""_s);
        if (same && record.isRunning())
            return;
        if (same) {
            runQuietly(cmdStart, appRoot, {builderId});
            return;
        }
        runQuietly(cmdDelete, appRoot, {u"--force"_s, builderId});
    }
    QDir().mkpath(appRoot + u"/builder"_s);
    runQuietly(cmdRun, appRoot,
               {u"--detach"_s, u"--name"_s, builderId, u"--label"_s, u"com.apple.container.plugin=builder"_s,
                u"--label"_s, u"com.apple.container.resource.role=builder"_s, u"--cpus"_s,
                QString::number(cpus), u"--memory"_s, QString::number(memoryMiB) + u"M"_s, u"--cap-add"_s,
                u"ALL"_s, u"--mount"_s, u"type=tmpfs,target=/run"_s, u"-v"_s,
                appRoot + u"/builder:/var/lib/container-builder-shim/exports"_s,
                QString::fromLatin1(builderImage)});
}

void cmdBuilderStart(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container builder start"_s,
        u"container builder start [--cpus <cpus>] [--memory <memory>] [--debug]"_s,
        {integerOption(u"cpus"_s, {u"-c"_s, u"--cpus"_s}, int64Min, int64Max),
         option(u"memory"_s, {u"-m"_s, u"--memory"_s}), option(u"dns"_s, {u"--dns"_s}),
         option(u"dns-domain"_s, {u"--dns-domain"_s}), option(u"dns-option"_s, {u"--dns-option"_s}),
         option(u"dns-search"_s, {u"--dns-search"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, false);
    ensureBuilder(store.root(), parsed.integer(u"cpus"_s, 0), parseMemoryMiB(parsed));
}

void cmdBuilderStatus(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container builder status"_s,
                                  u"container builder status [--format <format>] [--quiet] [--debug]"_s,
                                  {formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    const ContainerRecord record = builderRecord(store);
    if (format == u"json"_s) {
        writeJsonList(record.isNull()
                          ? QList<QByteArray>{}
                          : QList<QByteArray>{writeCompactJson(containerResource(store, record))});
        return;
    }
    if (parsed.has(u"quiet"_s)) {
        if (!record.isNull() && record.isRunning())
            printLine(builderId);
        return;
    }
    if (record.isNull()) {
        printLine(u"builder is not running"_s);
        return;
    }
    const QStringList row = containerTableRow(store, record);
    const QString ip = record.isRunning() ? row.value(5) : QString();
    writeOut(renderTable({{u"ID"_s, u"IMAGE"_s, u"STATE"_s, u"IP"_s, u"CPUS"_s, u"MEMORY"_s},
                          {row.value(0), row.value(1), row.value(4), ip, row.value(6), row.value(7)}}));
}

void cmdBuilderStop(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container builder stop"_s, u"container builder stop [--debug]"_s, {}};
    parseArgs(spec, args);
    requireService(store, false);
    if (builderRecord(store).isNull()) {
        printErrLine(u"builder is not running"_s);
        return;
    }
    runQuietly(cmdStop, store.root(), {builderId});
}

void cmdBuilderDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container builder delete"_s,
                                  u"container builder delete [--force] [--debug]"_s,
                                  {flag(u"force"_s, {u"-f"_s, u"--force"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, false);
    const ContainerRecord record = builderRecord(store);
    if (record.isNull())
        return;
    if (record.isRunning() && !parsed.has(u"force"_s))
        fail(u"BuildKit container is not stopped, use --force to override"_s);
    runQuietly(cmdDelete, store.root(), {u"--force"_s, builderId});
}

} // namespace sim
