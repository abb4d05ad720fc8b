#include "CommandSupport.h"

#include "Cli.h"
#include "JsonWriter.h"
#include "Order.h"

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

void requireNamesOrAll(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label)
{
    if (!parsed.has(u"all"_s) && parsed.positionals().isEmpty())
        failSpecUsage(spec, u"Missing expected argument '<%1> ...'"_s.arg(label));
}

QStringList namesOrAll(const ParsedArgs &parsed, const std::function<QStringList()> &all)
{
    return parsed.has(u"all"_s) ? all() : parsed.positionals();
}

void printFoundOrFail(const StateStore &store, const QStringList &names,
                      const std::function<QJsonObject(const QString &)> &find, const QString &noun,
                      bool arbitrary)
{
    QStringList unique = names;
    unique.removeDuplicates(); // the tool looks the names up as a set
    QStringList missing;
    QList<QJsonObject> found;
    for (const QString &name : unique) {
        const QJsonObject resource = find(name);
        if (resource.isEmpty())
            missing.append(name);
        else
            found.append(resource);
    }
    if (!missing.isEmpty()) {
        missing.sort();
        fail(noun + u" not found: "_s + missing.join(u", "_s));
    }
    QJsonArray array;
    for (const QJsonObject &resource : arbitrary ? inArbitraryOrder(store, found) : found)
        array.append(resource);
    writeOut(writePrettyJson(array) + '\n');
}

void inspectNamedResources(StateStore &store, const QStringList &args, const QString &noun,
                           const QString &argumentLabel, QJsonObject (*resource)(const QJsonObject &record),
                           bool arbitrary)
{
    const CommandSpec spec{u"container %1 inspect"_s.arg(noun),
                           u"container %1 inspect [--debug] <%2> ..."_s.arg(noun, argumentLabel),
                           {},
                           {{argumentLabel, true, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, false);
    const QJsonObject records = store.section(noun + u's');
    printFoundOrFail(
        store, parsed.positionals(),
        [&](const QString &name) {
            return records.contains(name) ? resource(records.value(name).toObject()) : QJsonObject();
        },
        noun, arbitrary);
}

void runBatch(StateStore &store, const Batch &batch)
{
    QStringList errors;
    QByteArray printed;
    for (const QString &name : batch.arbitraryOrder ? inArbitraryOrder(store, batch.names) : batch.names) {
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

void checkScheme(const ParsedArgs &parsed)
{
    const QString scheme = parsed.value(u"scheme"_s, u"auto"_s);
    if (scheme != u"auto"_s && scheme != u"http"_s && scheme != u"https"_s)
        fail(u"unsupported scheme %1"_s.arg(scheme));
}

bool drawsPlainProgress(const ParsedArgs &parsed)
{
    const QString mode = parsed.value(u"progress"_s, u"auto"_s);
    return mode == u"auto"_s || mode == u"plain"_s;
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
