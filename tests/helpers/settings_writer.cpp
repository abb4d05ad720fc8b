// A helper for the test that kills a writer midway. It writes through moorline::Settings and
// writeExecutableScript in a loop and prints each generation it has finished.
//
//   settings_writer settings <first generation> <set size> [generations]
//     generation k stores {"g<k>-0" … "g<k>-<size-1>"} as the auto-start and the last running
//     containers, then prints k on a line of its own.
//   settings_writer script <first generation> <set size> <script path> [generations]
//     generation k writes generationScript(k, size) at the script path, then prints k.
//   Both run until killed, or for the given number of generations.
//   settings_writer read
//     prints "<key> <0|1 present> <elements in order, space separated>" for both keys, and the
//     settings file's status as "status <QSettings::Status>".
#include "WriterGenerations.h"
#include "state/containers/EntrypointScripts.h"
#include "state/window/Settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace moorline;
using moorline::test::generationScript;
using moorline::test::generationSet;
using namespace Qt::StringLiterals;

namespace {

void printSet(const QString &key, bool present, const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    std::printf("%s %d %s\n", qPrintable(key), present ? 1 : 0, qPrintable(list.join(u' ')));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Moorline"_s);
    QCoreApplication::setApplicationName(u"Moorline"_s);
    const QStringList args = app.arguments();
    Settings settings;

    if (args.size() == 2 && args[1] == u"read") {
        const auto lastRunning = settings.lastRunningContainers();
        printSet(Settings::lastRunningContainersKey, lastRunning.has_value(),
                 lastRunning.value_or(QSet<QString>()));
        const bool autoStartPresent = QSettings().contains(Settings::autoStartContainersKey);
        printSet(Settings::autoStartContainersKey, autoStartPresent, settings.autoStartContainers());
        std::printf("status %d\n", int(QSettings().status()));
        return 0;
    }
    const bool scripts = args.size() >= 5 && args[1] == u"script";
    if (args.size() < 4 || (args[1] != u"settings" && !scripts)) {
        std::fprintf(stderr,
                     "usage: settings_writer settings|script <first> <size> [script path] [generations] "
                     "| read\n");
        return 2;
    }
    const qint64 first = args[2].toLongLong();
    const int size = args[3].toInt();
    const int countArg = scripts ? 5 : 4;
    const qint64 count = args.size() > countArg ? args[countArg].toLongLong() : -1;
    for (qint64 generation = first; count < 0 || generation < first + count; ++generation) {
        if (scripts) {
            if (const auto failure = writeExecutableScript(args[4], generationScript(generation, size))) {
                std::fprintf(stderr, "%s\n", qPrintable(*failure));
                return 1;
            }
        } else {
            const QSet<QString> set = generationSet(generation, size);
            settings.setAutoStartContainers(set);
            settings.setLastRunningContainers(set);
            Settings::waitForWrites(); // the generation printed is in the file
        }
        std::printf("%lld\n", generation);
        std::fflush(stdout);
    }
    return 0;
}
