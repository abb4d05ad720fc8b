#include "Faults.h"

#include "Cli.h"
#include "StateStore.h"

#include <QDir>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/file.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QJsonObject loadFaults(const QString &spec)
{
    QByteArray bytes;
    if (spec.trimmed().startsWith(u'{')) {
        bytes = spec.toUtf8();
    } else {
        QFile file(spec);
        if (!file.open(QIODevice::ReadOnly))
            fail(u"cannot read the fault file %1: %2"_s.arg(spec, file.errorString()));
        bytes = file.readAll();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(u"cannot read CONTAINER_SIM_FAULTS: %1"_s.arg(error.errorString()));
    return doc.object();
}

void writeFiller(qint64 bytes, bool invalidUtf8)
{
    // Lines of 64 bytes; the invalid form carries bytes that are never valid UTF-8.
    QByteArray line =
        invalidUtf8 ? QByteArray("\xff\xfe invalid \xc3\x28 utf-8 \xa0\xa1 ") : QByteArray("filler ");
    while (line.size() < 63)
        line.append('x');
    line.append('\n');
    QByteArray chunk;
    for (int i = 0; i < 1024; ++i)
        chunk += line;
    while (bytes > 0) {
        const qint64 n = std::min<qint64>(bytes, chunk.size());
        writeOut(chunk.left(n));
        bytes -= n;
    }
}

// How many earlier calls of the command path the state folder has seen; counts this one.
int earlierCalls(const QString &commandPath)
{
    const QString root = StateStore::resolveAppRoot();
    if (!QDir().mkpath(root))
        return 0;
    QFile file(root + u"/.sim-fault-calls"_s);
    if (!file.open(QIODevice::ReadWrite))
        return 0;
    ::flock(file.handle(), LOCK_EX);
    QJsonObject counts = QJsonDocument::fromJson(file.readAll()).object();
    const int calls = counts.value(commandPath).toInt();
    counts.insert(commandPath, calls + 1);
    file.resize(0);
    file.seek(0);
    file.write(QJsonDocument(counts).toJson(QJsonDocument::Compact));
    return calls;
}

} // namespace

void applyFaults(const QString &commandPath)
{
    const QString spec = envString("CONTAINER_SIM_FAULTS");
    if (spec.isEmpty())
        return;
    const QJsonObject faults = loadFaults(spec);
    QJsonValue chosen = faults.value(commandPath);
    if (!chosen.isObject())
        chosen = faults.value(u"*"_s);
    if (!chosen.isObject())
        return;
    const QJsonObject fault = chosen.toObject();
    if (fault.contains(u"after"_s) || fault.contains(u"times"_s)) {
        const int earlier = earlierCalls(commandPath);
        const int after = fault.value(u"after"_s).toInt();
        if (earlier < after ||
            (fault.contains(u"times"_s) && earlier >= after + fault.value(u"times"_s).toInt()))
            return;
    }
    sleepMs(fault.value(u"sleepMs"_s).toInt());
    const bool replaces = fault.contains(u"stdout"_s) || fault.contains(u"stdoutMB"_s) ||
                          fault.contains(u"invalidUtf8"_s) || fault.contains(u"stderr"_s) ||
                          fault.contains(u"exit"_s) || fault.contains(u"signal"_s);
    if (!replaces)
        return;
    if (fault.contains(u"stdout"_s))
        writeOut(fault.value(u"stdout"_s).toString().toUtf8());
    const double megabytes = fault.value(u"stdoutMB"_s).toDouble();
    const bool invalid = fault.value(u"invalidUtf8"_s).toBool();
    if (megabytes > 0 || invalid)
        writeFiller(megabytes > 0 ? static_cast<qint64>(megabytes * 1024 * 1024) : 64, invalid);
    flushOut();
    if (fault.contains(u"stderr"_s))
        writeErr(fault.value(u"stderr"_s).toString().toUtf8());
    if (fault.contains(u"signal"_s)) {
        const int sig = fault.value(u"signal"_s).toInt();
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    const int code = fault.value(u"exit"_s).toInt(fault.contains(u"stderr"_s) ? 1 : 0);
    throw CliExit{code, {}};
}

} // namespace sim
