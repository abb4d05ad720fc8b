#include "state/system/SystemStatus.h"

#include "json/JSONValue.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The text after a row's name in the status table ("appRoot   /path/"), or after the label
// of a pre-1.0 tool's line ("application data root: /path/").
QString tableValue(const QString &text, const QStringList &names)
{
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        for (const QString &name : names) {
            if (!line.startsWith(name))
                continue;
            const QString rest = line.mid(name.size());
            if (rest.isEmpty() || !rest.front().isSpace())
                continue;
            return rest.trimmed();
        }
    }
    return {};
}

SystemStatus fromTable(const QString &stdoutText, const QString &stderrText)
{
    SystemStatus status;
    const QString joined = (stdoutText + u'\n' + stderrText).toLower();
    static const QRegularExpression runningRow(u"^status[ \\t]+running[ \\t]*$"_s,
                                               QRegularExpression::MultilineOption);
    status.running = runningRow.match(joined).hasMatch() || joined.contains(u"apiserver is running");
    if (status.running)
        status.appRoot = tableValue(stdoutText, {u"appRoot"_s, u"application data root:"_s});
    return status;
}

} // namespace

SystemStatus readSystemStatus(const QString &stdoutText, const QString &stderrText)
{
    const std::optional<JSONValue> decoded = JSONValue::decode(stdoutText.toUtf8());
    if (!decoded || !decoded->isObject() || !decoded->objectValue().value(u"status"_s).isString())
        return fromTable(stdoutText, stderrText);
    const JSONObject object = decoded->objectValue();
    SystemStatus status;
    status.running = object.value(u"status"_s).toString() == u"running"_s;
    if (status.running)
        status.appRoot = object.value(u"appRoot"_s).toString();
    return status;
}

} // namespace moorline
