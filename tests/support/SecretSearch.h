#pragma once

#include <QString>
#include <QStringList>

namespace moorline {
class CommandConsole;
}

namespace moorline::test {

class TempHome;
class WatchedToolRunner;

// Where a text that must stay secret occurs: the tool's argument vectors, the command log, the
// console's fields and every file under the temporary home (settings, the stand-in's state,
// scripts), each place named ("arguments: …", "log: …", "console: …", "file: …").
QStringList placesHolding(const QString &text, const WatchedToolRunner &tool, const CommandConsole &console,
                          const TempHome &home);

} // namespace moorline::test
