/*
 * Recognizes build errors about Rosetta and switches Rosetta off in the tool's TOML config. The
 * edit works on lines instead of parsing and writing back the TOML, which keeps comments and
 * layout. withBuildRosettaOff() does the text work in memory, tracking the current table and
 * multi-line strings; turnOffBuildRosetta() wraps it with reading, a backup and the replacement of
 * the file. Nothing is written until the new text and the backup exist.
 */
#include "state/build/RosettaConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A table header's name with its parts' spaces and quotes dropped ("[ build ]" is "build");
// empty for a line that is no header. Array tables ("[[x]]") are named "[x]": never "build".
QString tableName(const QString &line)
{
    // Captures the opening brackets, which tell a table from an array table, and the name between
    // them. A comment may follow.
    static const QRegularExpression header(uR"(^\s*(\[{1,2})\s*([^\[\]#]+?)\s*\]{1,2}\s*(#.*)?$)"_s);
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return {};
    QStringList parts = match.captured(2).split(u'.');
    for (QString &part : parts) {
        part = part.trimmed();
        if (part.size() >= 2 && (part.front() == u'"' || part.front() == u'\''))
            part = part.mid(1, part.size() - 2);
    }
    // A subtable keeps its full name: [build.x] gives "build.x", so its keys are not taken for
    // those of [build].
    const QString name = parts.join(u'.');
    return match.captured(1).size() == 2 ? u'[' + name + u']' : name;
}

// Matches `<key> = <value> [# comment]` for the key (bare or quoted), keeping indentation.
QRegularExpression keyLine(const QString &key)
{
    // Each part of a dotted key may be bare or in either kind of quotes, with spaces around the
    // dots. Group 1 of the pattern is everything up to "=", group 2 the value and group 3 the
    // comment; setFalse() relies on these numbers.
    QStringList forms;
    for (const QString &part : key.split(u'.')) {
        const QString escaped = QRegularExpression::escape(part);
        forms.append(u"(?:"_s + escaped + u"|\""_s + escaped + u"\"|'"_s + escaped + u"')"_s);
    }
    return QRegularExpression(u"^(\\s*"_s + forms.join(u"\\s*\\.\\s*"_s) +
                              u"\\s*=)\\s*([^#]*?)\\s*(#.*)?$"_s);
}

// Whether a line opens or closes a multi-line string (an odd number of triple quotes).
bool togglesMultiline(const QString &line)
{
    // A string that opens and closes on one line has two marks, an even number, and changes
    // nothing.
    return (line.count(u"\"\"\""_s) + line.count(u"'''"_s)) % 2 == 1;
}

QString setFalse(const QRegularExpressionMatch &match)
{
    // For example, "  rosetta = true # slow" becomes "  rosetta = false # slow".
    QString line = match.captured(1) + u" false"_s;
    if (!match.captured(3).isEmpty())
        line += u' ' + match.captured(3);
    return line;
}

} // namespace

bool isRosettaFailure(const QString &errorText)
{
    return errorText.contains(u"rosetta was requested but is not supported"_s, Qt::CaseInsensitive) ||
           errorText.contains(u"failed to install rosetta"_s, Qt::CaseInsensitive);
}

QString containerUserConfigPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/container/config.toml"_s;
}

std::optional<QString> withBuildRosettaOff(const QString &text, QString *problem)
{
    // The lines are held without their endings, so one ending is chosen for the whole text: CRLF
    // if it occurs at all.
    const QString ending = text.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    static const QRegularExpression rosettaKey = keyLine(u"rosetta"_s);
    static const QRegularExpression dottedKey = keyLine(u"build.rosetta"_s);
    static const QRegularExpression inlineBuild(uR"(^\s*(build|"build"|'build')\s*=\s*\{)"_s);
    // The name of the table the current line belongs to; empty until the first header, which is
    // where dotted build keys count.
    QString table;
    bool inString = false;
    qsizetype buildHeader = -1;
    qsizetype lastTopLevelBuildKey = -1;
    static const QRegularExpression topLevelBuildKey(uR"(^\s*(build|"build"|'build')\s*\.)"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Inside a multi-line string, a line that looks like a header or key is just text.
        if (inString) {
            inString = !togglesMultiline(line);
            continue;
        }
        inString = togglesMultiline(line);
        if (const QString name = tableName(line); !name.isEmpty()) {
            table = name;
            if (table == u"build"_s && buildHeader < 0)
                buildHeader = i;
            continue;
        }
        // Elsewhere the pattern is an empty one, which matches any line. The test below therefore
        // checks the table again; without it, the first key of some other table would be
        // overwritten.
        const QRegularExpressionMatch match = (table == u"build"_s ? rosettaKey
                                               : table.isEmpty()   ? dottedKey
                                                                   : QRegularExpression())
                                                  .match(line);
        if (match.hasMatch() && (table == u"build"_s || table.isEmpty())) {
            // The key exists, so changing its line is enough and the search ends.
            lines[i] = setFalse(match);
            return lines.join(ending);
        }
        // TOML does not allow an inline table to be extended later, so neither a [build] header
        // nor a dotted key could be added beside it.
        if (table.isEmpty() && inlineBuild.match(line).hasMatch()) {
            if (problem)
                *problem = QCoreApplication::translate("RosettaConfig",
                                                       "config.toml sets build as an inline table; change "
                                                       "rosetta there by hand.");
            return std::nullopt;
        }
        if (table.isEmpty() && topLevelBuildKey.match(line).hasMatch())
            lastTopLevelBuildKey = i;
    }
    // Right below the header the key is sure to belong to [build], whatever tables follow.
    if (buildHeader >= 0)
        lines.insert(buildHeader + 1, u"rosetta = false"_s);
    else if (lastTopLevelBuildKey >= 0) // dotted keys made the table: a [build] header would be a second one
        lines.insert(lastTopLevelBuildKey + 1, u"build.rosetta = false"_s);
    else {
        // Trailing blank lines give way to a single one before the new table. The empty last item
        // makes the text end in a line break; an empty file becomes just the header and the key.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            lines.append(QString());
        lines << u"[build]"_s << u"rosetta = false"_s << QString();
    }
    return lines.join(ending);
}

bool turnOffBuildRosetta(const QString &path, QString *backup, QString *problem)
{
    const auto fail = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    // backup must not be null, while problem may be.
    backup->clear();
    QString text;
    if (QFileInfo::exists(path)) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return fail(old.errorString());
        text = QString::fromUtf8(old.readAll());
    }
    const std::optional<QString> changed = withBuildRosettaOff(text, problem);
    // The reason is already in *problem.
    if (!changed)
        return false;
    if (!text.isEmpty() || QFileInfo::exists(path)) {
        *backup = path + u"."_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s) + u".bak"_s;
        // QFile::copy() does not overwrite, so a backup made within the same second would make it
        // fail.
        QFile::remove(*backup);
        if (!QFile::copy(path, *backup))
            return fail(QCoreApplication::translate("RosettaConfig", "the copy %1 could not be made")
                            .arg(QDir::toNativeSeparators(*backup)));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file until commit(), so a failed write leaves the old config
    // in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(changed->toUtf8()) < 0 || !file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace moorline
