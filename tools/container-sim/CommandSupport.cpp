#include "CommandSupport.h"

#include "Cli.h"
#include "JsonWriter.h"

#include <QDir>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

void requireService(StateStore &store, bool forUpdate, const QString &wrapperMessage)
{
    if (forUpdate)
        store.beginUpdate();
    else
        store.load();
    if (!store.serviceRunning())
        failServiceDown(wrapperMessage);
}

void requirePositionals(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label)
{
    if (parsed.positionals().isEmpty())
        failUsage(u"Missing expected argument '<%1> ...'"_s.arg(label), spec.usage, spec.path);
}

void requireNamesOrAll(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label)
{
    if (!parsed.has(u"all"_s))
        requirePositionals(parsed, spec, label);
}

QStringList namesOrAll(const ParsedArgs &parsed, const std::function<QStringList()> &all)
{
    return parsed.has(u"all"_s) ? all() : parsed.positionals();
}

void printFoundOrFail(const QStringList &names, const std::function<QJsonObject(const QString &)> &find,
                      const QString &noun, bool dropRepeatedMissing)
{
    QStringList missing;
    QJsonArray found;
    for (const QString &name : names) {
        const QJsonObject resource = find(name);
        if (resource.isEmpty())
            missing.append(name);
        else
            found.append(resource);
    }
    if (!missing.isEmpty()) {
        if (dropRepeatedMissing)
            missing.removeDuplicates();
        missing.sort();
        fail(noun + u" not found: "_s + missing.join(u", "_s));
    }
    writeOut(writePrettyJson(found) + '\n');
}

void inspectNamedResources(StateStore &store, const QStringList &args, const QString &noun,
                           const QString &argumentLabel, QJsonObject (*resource)(const QJsonObject &record))
{
    const CommandSpec spec{u"container %1 inspect"_s.arg(noun),
                           u"container %1 inspect [--debug] <%2> ..."_s.arg(noun, argumentLabel),
                           {}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requirePositionals(parsed, spec, argumentLabel);
    requireService(store, false);
    const QJsonObject records = store.section(noun + u's');
    printFoundOrFail(
        parsed.positionals(),
        [&](const QString &name) {
            return records.contains(name) ? resource(records.value(name).toObject()) : QJsonObject();
        },
        noun);
}

void runBatch(StateStore &store, const Batch &batch)
{
    QStringList errors;
    QByteArray printed;
    for (const QString &name : batch.names) {
        const BatchStep step = batch.act(name);
        printed += step.printed;
        if (!step.error.isEmpty())
            errors.append(step.error);
    }
    store.save();
    writeOut(printed);
    if (batch.afterOutput)
        batch.afterOutput(printed);
    if (!errors.isEmpty())
        fail(batch.failureText.arg(errors.join(batch.separator)));
}

BatchStep removeNamedRecord(StateStore &store, const QString &section, const QString &name)
{
    store.removeRecord(section, name);
    QDir(store.path(section + u'/' + name)).removeRecursively();
    return BatchStep::line(name);
}

namespace {

QString quotedList(const QStringList &names)
{
    QStringList list;
    for (const QString &name : names)
        list.append(quoted(name));
    return list.join(u", "_s);
}

} // namespace

void failIfMissing(const QStringList &names, const QJsonObject &records, const QString &failureText)
{
    QStringList missing;
    for (const QString &name : names) {
        if (!records.contains(name))
            missing.append(name);
    }
    if (!missing.isEmpty())
        fail(failureText.arg(quotedList(missing)));
}

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

void printReclaimed(qint64 bytes)
{
    flushOut();
    printErrLine(u"Reclaimed %1 in disk space"_s.arg(byteCountText(bytes)));
}

void writeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + '\n';
    writeOut(out);
}

void writeJsonList(const QList<QByteArray> &elements)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += ',';
        out += elements[i];
    }
    writeOut(out + "]\n");
}

QJsonObject keyValueObject(const QStringList &pairs)
{
    QJsonObject object;
    for (const QString &pair : pairs)
        object.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return object;
}

} // namespace sim
