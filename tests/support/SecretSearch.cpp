#include "support/SecretSearch.h"

#include "state/window/CommandConsole.h"
#include "support/TempHome.h"
#include "support/WatchedToolRunner.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace moorline::test {

QStringList placesHolding(const QString &text, const WatchedToolRunner &tool, const CommandConsole &console,
                          const TempHome &home)
{
    QStringList places;
    for (const QString &line : tool.commandLines()) {
        if (line.contains(text))
            places.append(u"arguments: "_s + line);
    }
    for (const LogEntry &entry : console.logEntries()) {
        if (entry.command.contains(text) || entry.output.contains(text) || entry.error.contains(text))
            places.append(u"log: "_s + entry.command);
    }
    for (const QString &field :
         {console.lastCommand(), console.lastOutput(), console.lastError(), console.lastRawError()}) {
        if (field.contains(text))
            places.append(u"console: "_s + field);
    }
    QSettings().sync();
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            places.append(u"file: "_s + file.fileName());
    }
    return places;
}

} // namespace moorline::test
