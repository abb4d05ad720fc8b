#include "Dockerfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const QStringList knownInstructions{
    u"FROM"_s,    u"RUN"_s,        u"COPY"_s,        u"ADD"_s,    u"ARG"_s,     u"ENV"_s,
    u"WORKDIR"_s, u"CMD"_s,        u"ENTRYPOINT"_s,  u"EXPOSE"_s, u"LABEL"_s,   u"USER"_s,
    u"VOLUME"_s,  u"STOPSIGNAL"_s, u"HEALTHCHECK"_s, u"SHELL"_s,  u"ONBUILD"_s, u"MAINTAINER"_s};

// Joins continuation lines (a trailing backslash) and drops comments and blank lines.
QList<Instruction> logicalLines(const QString &text)
{
    QList<Instruction> result;
    const QStringList lines = text.split(u'\n');
    Instruction pending;
    bool continuing = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'#') || (trimmed.isEmpty() && continuing))
            continue;
        if (!continuing) {
            if (trimmed.isEmpty())
                continue;
            pending = Instruction{i + 1, {}, {}};
        }
        QString part = trimmed;
        continuing = part.endsWith(u'\\');
        if (continuing)
            part.chop(1);
        pending.argument += (pending.argument.isEmpty() ? QString() : u" "_s) + part.trimmed();
        if (!continuing)
            result.append(pending);
    }
    if (continuing)
        result.append(pending);
    return result;
}

} // namespace

bool parseDockerfile(const QString &text, Dockerfile *out, QString *error)
{
    *out = {};
    const QList<Instruction> lines = logicalLines(text);
    if (lines.isEmpty()) {
        *error = u"the Dockerfile cannot be empty"_s;
        return false;
    }
    for (Instruction instruction : lines) {
        const qsizetype space = instruction.argument.indexOf(QRegularExpression(u"\\s"_s));
        instruction.keyword =
            instruction.argument.left(space < 0 ? instruction.argument.size() : space).toUpper();
        instruction.argument = space < 0 ? QString() : instruction.argument.mid(space + 1).trimmed();
        if (!knownInstructions.contains(instruction.keyword)) {
            *error = u"dockerfile parse error on line %1: unknown instruction: %2"_s.arg(instruction.line)
                         .arg(instruction.keyword);
            return false;
        }
        if (instruction.keyword == u"FROM"_s) {
            const QStringList words = instruction.argument.split(u' ', Qt::SkipEmptyParts);
            QStringList plain;
            for (const QString &w : words) {
                if (!w.startsWith(u"--"_s))
                    plain.append(w);
            }
            if (plain.isEmpty() ||
                (plain.size() != 1 && (plain.size() != 3 || plain[1].toUpper() != u"AS"_s))) {
                *error =
                    u"dockerfile parse error on line %1: FROM requires either one or three arguments"_s.arg(
                        instruction.line);
                return false;
            }
            out->stages.append(Stage{static_cast<int>(out->stages.size()),
                                     plain[0],
                                     plain.size() == 3 ? plain[2].toLower() : QString(),
                                     instruction,
                                     {}});
        } else if (out->stages.isEmpty()) {
            if (instruction.keyword != u"ARG"_s) {
                *error = u"no build stage in current context"_s;
                return false;
            }
            out->globalArgs.append(instruction);
        } else {
            out->stages.last().body.append(instruction);
        }
    }
    if (out->stages.isEmpty()) {
        *error = u"no build stage in current context"_s;
        return false;
    }
    return true;
}

QString expandVariables(const QString &text, const QHash<QString, QString> &values)
{
    static const QRegularExpression variable(
        u"\\$(?:\\{([A-Za-z_][A-Za-z0-9_]*)(?::-([^}]*))?\\}|([A-Za-z_][A-Za-z0-9_]*))"_s);
    QString result;
    qsizetype last = 0;
    for (auto it = variable.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1).isEmpty() ? m.captured(3) : m.captured(1);
        const QString value = values.value(name);
        result += value.isEmpty() && m.capturedLength(2) > 0 ? m.captured(2) : value;
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}

QPair<QString, QString> splitAssignment(const QString &text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {text.trimmed(), QString()};
    QString value = text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return {text.left(eq).trimmed(), value.isNull() ? u""_s : value};
}

QStringList commandWords(const QString &argument)
{
    if (argument.startsWith(u'[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(argument.toUtf8());
        if (doc.isArray())
            return doc.array().toVariantList().isEmpty() ? QStringList{} : doc.toVariant().toStringList();
    }
    return {u"/bin/sh"_s, u"-c"_s, argument};
}

QList<QPair<QString, QString>> keyValuePairs(const QString &argument)
{
    static const QRegularExpression pair(u"([^\\s=]+)=(\"(?:[^\"\\\\]|\\\\.)*\"|'[^']*'|\\S*)"_s);
    QList<QPair<QString, QString>> pairs;
    if (!argument.contains(u'=')) {
        const qsizetype space = argument.indexOf(u' ');
        if (space > 0)
            pairs.append({argument.left(space), argument.mid(space + 1).trimmed()});
        return pairs;
    }
    for (auto it = pair.globalMatch(argument); it.hasNext();)
        pairs.append(splitAssignment(it.next().captured(0)));
    return pairs;
}

} // namespace sim
