#pragma once

#include <QString>
#include <QStringList>

namespace moorline {

// One word as a POSIX shell reads it back: unchanged when it holds only characters no shell
// treats specially, otherwise in single quotes, a quote inside written as '\''; an empty
// word is ''.
QString shellWord(const QString &word);
// The words as one line a POSIX shell reads back as the same words.
QString shellQuoted(const QStringList &words);

// A run as the console, the command log and the busy bar name it: the program's file name and
// the arguments, shell-quoted, so that the line pasted into a terminal runs the same thing.
QString commandText(const QString &program, const QStringList &arguments);
// The same for a run of the `container` tool.
QString toolCommandText(const QStringList &arguments);

} // namespace moorline
