/*
 * Keeps the list of past builds in memory, newest first, and mirrors it to a JSON file. The file
 * is read once, by the first call that needs the records; add(), remove() and clear() load before
 * they change m_records, since save() writes the whole list and would otherwise wipe the older
 * builds. After a change comes save(), then the changed signal. Records pass through
 * recordObject() and recordFrom(), whose keys must stay matched. Read and write failures go to
 * report() and leave the list in memory usable.
 */
#include "state/build/BuildHistory.h"

#include "platform/Folders.h"
#include "state/window/CommandConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr int fileVersion = 1;

// None and Running have no name of their own and are written as "failed", which is also how
// outcomeFrom() reads an unknown name.
QString outcomeName(BuildOutcome outcome)
{
    switch (outcome) {
    case BuildOutcome::Succeeded:
        return u"succeeded"_s;
    case BuildOutcome::Cancelled:
        return u"cancelled"_s;
    default:
        return u"failed"_s;
    }
}

BuildOutcome outcomeFrom(const QString &name)
{
    if (name == u"succeeded"_s)
        return BuildOutcome::Succeeded;
    if (name == u"cancelled"_s)
        return BuildOutcome::Cancelled;
    return BuildOutcome::Failed;
}

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            list.append(item.toString());
    }
    return list;
}

QJsonObject requestObject(const BuildRequest &request)
{
    QJsonArray secrets;
    for (const BuildSecret &secret : request.secrets)
        secrets.append(secret.id); // the id only: never where the value came from
    return {{u"context"_s, request.contextFolder},
            {u"dockerfile"_s, request.dockerfile},
            {u"tags"_s, QJsonArray::fromStringList(request.tags)},
            {u"buildArguments"_s, QJsonArray::fromStringList(request.buildArguments)},
            {u"target"_s, request.target},
            {u"platforms"_s, QJsonArray::fromStringList(request.platforms)},
            {u"noCache"_s, request.noCache},
            {u"pull"_s, request.pull},
            {u"labels"_s, QJsonArray::fromStringList(request.labels)},
            {u"secrets"_s, secrets},
            {u"builderCpus"_s, request.builderCpus},
            {u"builderMemory"_s, request.builderMemory}};
}

// A missing or wrongly typed key reads as empty, false or 0, the same as BuildRequest's defaults,
// so an entry without some of the keys still loads.
BuildRequest requestFrom(const QJsonObject &object)
{
    BuildRequest request;
    request.contextFolder = object.value(u"context"_s).toString();
    request.dockerfile = object.value(u"dockerfile"_s).toString();
    request.tags = strings(object.value(u"tags"_s));
    request.buildArguments = strings(object.value(u"buildArguments"_s));
    request.target = object.value(u"target"_s).toString();
    request.platforms = strings(object.value(u"platforms"_s));
    request.noCache = object.value(u"noCache"_s).toBool();
    request.pull = object.value(u"pull"_s).toBool();
    request.labels = strings(object.value(u"labels"_s));
    for (const QString &id : strings(object.value(u"secrets"_s)))
        request.secrets.append({id, QString(), QString()});
    request.builderCpus = object.value(u"builderCpus"_s).toInt();
    request.builderMemory = object.value(u"builderMemory"_s).toString();
    return request;
}

// The start is stored in UTC, so a loaded record carries UTC, not its first zone. A double holds
// whole milliseconds exactly up to 2^53.
QJsonObject recordObject(const BuildRecord &record)
{
    return {{u"id"_s, record.id},
            {u"request"_s, requestObject(record.request)},
            {u"started"_s, record.started.toUTC().toString(Qt::ISODateWithMs)},
            {u"durationMs"_s, double(record.durationMs)},
            {u"outcome"_s, outcomeName(record.outcome)},
            {u"log"_s, record.log},
            {u"logShortened"_s, record.logShortened}};
}

std::optional<BuildRecord> recordFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    BuildRecord record;
    record.id = object.value(u"id"_s).toString();
    record.request = requestFrom(object.value(u"request"_s).toObject());
    // remove() finds records by id and a rebuild needs the context folder, so an entry lacking
    // either is passed over; other gaps fall back to defaults.
    if (record.id.isEmpty() || record.request.contextFolder.isEmpty())
        return std::nullopt;
    record.started = QDateTime::fromString(object.value(u"started"_s).toString(), Qt::ISODateWithMs);
    record.durationMs = qint64(object.value(u"durationMs"_s).toDouble());
    record.outcome = outcomeFrom(object.value(u"outcome"_s).toString());
    record.log = object.value(u"log"_s).toString();
    record.logShortened = object.value(u"logShortened"_s).toBool();
    return record;
}

} // namespace

QString BuildHistory::defaultPath()
{
    const QString data = moorlineDataDirectory();
    return data.isEmpty() ? QString() : data + u"/build-history.json"_s;
}

BuildHistory::BuildHistory(QString path, CommandConsole *console, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_console(console)
{
}

const QList<BuildRecord> &BuildHistory::records()
{
    ensureLoaded();
    return m_records;
}

std::optional<QList<BuildRecord>> BuildHistory::readFile(const QString &path)
{
    QFile file(path);
    // No path or no file means an empty history, not a failure; a file that will not open or does
    // not hold a JSON object gives nullopt, which makes ensureLoaded() put it aside.
    if (path.isEmpty() || !file.exists())
        return QList<BuildRecord>();
    QJsonParseError error{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    if (!document.isObject())
        return std::nullopt;
    QList<BuildRecord> records;
    for (const QJsonValue &value : document.object().value(u"builds"_s).toArray()) {
        if (std::optional<BuildRecord> record = recordFrom(value))
            records.append(std::move(*record));
    }
    return records;
}

void BuildHistory::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before reading, so a failed read is not tried again and the history goes on from an
    // empty list.
    m_loaded = true;
    std::optional<QList<BuildRecord>> records = readFile(m_path);
    if (!records) {
        // Kept beside under another name, so the next save does not overwrite what it held.
        const QString aside = m_path + u".unreadable"_s;
        // QFile::rename does not replace an existing file, so one put aside earlier has to go
        // first.
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        report(tr("The build history could not be read; it was moved to %1 and a new one begun.")
                   .arg(QDir::toNativeSeparators(aside)));
        return;
    }
    m_records = std::move(*records);
}

void BuildHistory::add(BuildRecord record)
{
    ensureLoaded();
    if (record.id.isEmpty())
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Drops the sources in memory as well, so a record's secrets look the same before and after a
    // restart.
    for (BuildSecret &secret : record.request.secrets)
        secret = {secret.id, QString(), QString()};
    if (record.log.size() > maxLogChars) {
        // Keeps the end: a log of 1,100,000 characters loses its first 51,424.
        record.log = record.log.right(maxLogChars);
        record.logShortened = true;
    }
    m_records.prepend(std::move(record));
    enforceLimits();
    save();
    Q_EMIT changed();
}

// Walks from the newest record and leaves keep at the number that fit. Of 17 logs of 1024 * 1024
// characters, the first 16 reach the total limit exactly and stay, and the 17th is dropped. The
// test keep > 0 spares the newest build whatever its log's size. Once a record goes over, those
// older than it go too, however small.
void BuildHistory::enforceLimits()
{
    qsizetype total = 0;
    qsizetype keep = 0;
    for (; keep < m_records.size() && keep < maxBuilds; ++keep) {
        total += m_records.at(keep).log.size();
        if (total > maxTotalLogChars && keep > 0)
            break;
    }
    const qsizetype dropped = m_records.size() - keep;
    if (dropped <= 0)
        return;
    m_records.resize(keep);
    // Adds up over calls, so the notice counts what went since the history was opened or last
    // cleared.
    m_dropped += dropped;
    m_notice = (m_dropped == 1 ? tr("1 older build dropped") : tr("%1 older builds dropped").arg(m_dropped)) +
               tr(": the history keeps at most %1 builds and %2 MiB of logs.")
                   .arg(maxBuilds)
                   .arg(maxTotalLogChars / (1024 * 1024));
}

void BuildHistory::remove(const QStringList &ids)
{
    ensureLoaded();
    const qsizetype before = m_records.size();
    m_records.removeIf([&ids](const BuildRecord &record) { return ids.contains(record.id); });
    // Ids that match nothing cause neither a write nor a signal.
    if (m_records.size() == before)
        return;
    save();
    Q_EMIT changed();
}

void BuildHistory::clear()
{
    ensureLoaded();
    m_records.clear();
    m_notice.clear();
    m_dropped = 0;
    save();
    Q_EMIT changed();
}

void BuildHistory::save()
{
    if (m_path.isEmpty())
        return;
    QJsonArray builds;
    for (const BuildRecord &record : std::as_const(m_records))
        builds.append(recordObject(record));
    const QJsonObject root{{u"version"_s, fileVersion}, {u"builds"_s, builds}};
    // QSaveFile does not create folders, so the data folder has to exist before the open.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes beside and renames: the old file stays whole until the new one is.
    QSaveFile file(m_path);
    // The new text takes the old file's place only at commit(); a failed open or write skips that
    // step and leaves the old file.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        report(tr("The build history could not be saved to %1: %2")
                   .arg(QDir::toNativeSeparators(m_path), file.errorString()));
    }
}

void BuildHistory::report(const QString &message)
{
    if (m_console)
        m_console->record(ConsoleEntry::note(tr("Build History"), QString(), message));
}

// The id becomes the variable's name: id npm yields "id=npm,env=npm" from buildArguments(), also
// for a secret that first came from a file.
BuildRequest BuildHistory::rebuildRequest(const BuildRecord &record)
{
    BuildRequest request = record.request;
    for (BuildSecret &secret : request.secrets)
        secret = {secret.id, secret.id, QString()};
    return request;
}

} // namespace moorline
