#include "cli/CommandText.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace moorline {

QString shellWord(const QString &word)
{
    // Characters no shell gives a meaning of its own; "=" too, except first (zsh reads
    // "=name" as the path of a program).
    static const QString plain =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:@%+,=-"_s;
    bool needsQuotes = word.isEmpty() || word.startsWith(u'=');
    for (qsizetype i = 0; i < word.size() && !needsQuotes; ++i)
        needsQuotes = !plain.contains(word.at(i));
    if (!needsQuotes)
        return word;
    return u'\'' + QString(word).replace(u"'"_s, u"'\\''"_s) + u'\'';
}

QString shellQuoted(const QStringList &words)
{
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString &word : words)
        quoted.append(shellWord(word));
    return quoted.join(u' ');
}

QString commandText(const QString &program, const QStringList &arguments)
{
    const QString name = shellWord(QFileInfo(program).fileName());
    return arguments.isEmpty() ? name : name + u' ' + shellQuoted(arguments);
}

QString toolCommandText(const QStringList &arguments)
{
    return commandText(u"container"_s, arguments);
}

} // namespace moorline
