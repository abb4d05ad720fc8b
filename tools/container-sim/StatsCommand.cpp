// stats: one snapshot (--no-stream or any --format but table) or a table redrawn until killed.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Order.h"
#include "StateView.h"

#include <QDateTime>

#include <cmath>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// The pause between the two samples of a snapshot and between redraws (the tool waits 2 s).
int sampleIntervalMs()
{
    return envInt("CONTAINER_SIM_STATS_INTERVAL_MS", 2000);
}

// A number from the container's id, so that each container has steady rates of its own.
qint64 idNumber(const QString &id, int part, qint64 modulo)
{
    return sha256Hex((id + u'#' + QString::number(part)).toUtf8()).left(8).toLongLong(nullptr, 16) % modulo;
}

// The share of one core the container keeps busy.
double cpuShare(const QString &id)
{
    return 0.01 + static_cast<double>(idNumber(id, 1, 40)) / 100.0;
}

// The counters of a running container now: cumulative ones grow with its uptime.
QJsonObject sample(const ContainerRecord &record, const QDateTime &now)
{
    const QString id = record.id();
    const QDateTime started = QDateTime::fromString(record.startedDate(), Qt::ISODate);
    const double seconds = started.isValid() ? std::max<qint64>(0, started.msecsTo(now)) / 1000.0 : 0.0;
    const double limit =
        record.configuration().value(u"resources"_s).toObject().value(u"memoryInBytes"_s).toDouble();
    const double mib = 1024.0 * 1024.0;
    const double memory =
        std::min(limit, (12 + idNumber(id, 2, 180)) * mib + std::sin(seconds / 10) * 2 * mib);
    return QJsonObject{{u"blockReadBytes"_s, std::floor((8 + idNumber(id, 3, 64)) * mib)},
                       {u"blockWriteBytes"_s, std::floor(4096 + seconds * idNumber(id, 4, 2000))},
                       {u"cpuUsageUsec"_s, std::floor(150000 + seconds * 1e6 * cpuShare(id))},
                       {u"id"_s, id},
                       {u"memoryLimitBytes"_s, limit},
                       {u"memoryUsageBytes"_s, std::floor(memory)},
                       {u"networkRxBytes"_s, std::floor(4096 + seconds * (200 + idNumber(id, 5, 5000)))},
                       {u"networkTxBytes"_s, std::floor(2048 + seconds * (50 + idNumber(id, 6, 1000)))},
                       {u"numProcesses"_s, double(1 + idNumber(id, 7, 6))}};
}

QString binarySize(double bytes)
{
    if (bytes < 1024.0 * 1024.0)
        return QString::asprintf("%.2f KiB", bytes / 1024.0);
    if (bytes < 1024.0 * 1024.0 * 1024.0)
        return QString::asprintf("%.2f MiB", bytes / (1024.0 * 1024.0));
    return QString::asprintf("%.2f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
}

QByteArray statsTable(const QList<QJsonObject> &samples)
{
    QList<QStringList> rows{
        {u"Container ID"_s, u"Cpu %"_s, u"Memory Usage"_s, u"Net Rx/Tx"_s, u"Block I/O"_s, u"Pids"_s}};
    for (const QJsonObject &s : samples) {
        const auto number = [&](const char *key) { return s.value(QLatin1String(key)).toDouble(); };
        rows.append(
            {s.value(u"id"_s).toString(),
             QString::asprintf("%.2f%%", cpuShare(s.value(u"id"_s).toString()) * 100),
             binarySize(number("memoryUsageBytes")) + u" / "_s + binarySize(number("memoryLimitBytes")),
             binarySize(number("networkRxBytes")) + u" / "_s + binarySize(number("networkTxBytes")),
             binarySize(number("blockReadBytes")) + u" / "_s + binarySize(number("blockWriteBytes")),
             QString::number(static_cast<qint64>(number("numProcesses")))});
    }
    return renderTable(rows);
}

// The running containers among ids (each must exist), or every running one when ids is empty.
QList<ContainerRecord> selectRunning(const StateStore &store, const QStringList &ids)
{
    QList<ContainerRecord> selected;
    for (const QString &id : ids) {
        if (findContainer(store, id).isNull())
            fail(u"no such container: %1"_s.arg(id));
    }
    for (const ContainerRecord &record : containersInOrder(store)) {
        if (record.isRunning() && (ids.isEmpty() || ids.contains(record.id())))
            selected.append(record);
    }
    return inArbitraryOrder(store, selected);
}

QList<QJsonObject> samplesNow(const QList<ContainerRecord> &records)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> samples;
    for (const ContainerRecord &record : records)
        samples.append(sample(record, now));
    return samples;
}

void leaveAlternateScreen(int signal)
{
    static const char restore[] = "\x1b[?1049l";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, restore, sizeof restore - 1);
    ::_exit(128 + signal);
}

// The table on the terminal's alternate screen, redrawn until SIGINT or SIGTERM.
[[noreturn]] void streamTable(StateStore &store, const QStringList &ids)
{
    std::signal(SIGINT, leaveAlternateScreen);
    std::signal(SIGTERM, leaveAlternateScreen);
    writeOut("\x1b[?1049h");
    for (;;) {
        store.load();
        writeOut("\x1b[H\x1b[2J" + statsTable(samplesNow(selectRunning(store, ids))));
        flushOut();
        sleepMs(std::max(10, sampleIntervalMs()));
    }
}

} // namespace

void cmdStats(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container stats"_s,
        u"container stats [--format <format>] [--no-stream] [--debug] [<container-ids> ...]"_s,
        {formatFlag(), flag(u"no-stream"_s, {u"--no-stream"_s})},
        {{u"container-ids"_s, false, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    if (format == u"table"_s && !parsed.has(u"no-stream"_s))
        streamTable(store, parsed.positionals());
    const QList<ContainerRecord> records = selectRunning(store, parsed.positionals());
    if (!records.isEmpty()) // two samples, the interval apart; the second one is shown
        sleepMs(sampleIntervalMs());
    const QList<QJsonObject> samples = samplesNow(records);
    if (format == u"table"_s) {
        writeOut(statsTable(samples));
        return;
    }
    QList<QByteArray> elements;
    for (const QJsonObject &s : samples)
        elements.append(writeCompactJson(s));
    writeJsonList(elements);
}

} // namespace sim
