// The stand-in `container` tool: a development and demo replacement for Apple's container
// command-line tool on machines where the real one cannot run. It keeps its state in the
// application root and answers with the real tool's texts, JSON layouts and exit codes.

#include "Cli.h"
#include "Commands.h"
#include "Faults.h"
#include "StateStore.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace sim;

namespace {

struct Entry {
    const char *spelling;  // words as typed
    const char *canonical; // the command path used for faults and help
    Command run;
};

const Entry commands[] = {
    {"list", "list", cmdList},
    {"ls", "list", cmdList},
    {"inspect", "inspect", cmdInspect},
    {"start", "start", cmdStart},
    {"stop", "stop", cmdStop},
    {"kill", "kill", cmdKill},
    {"delete", "delete", cmdDelete},
    {"rm", "delete", cmdDelete},
    {"prune", "prune", cmdPrune},
    {"logs", "logs", cmdLogs},
    {"exec", "exec", cmdExec},
    {"run", "run", cmdRun},
    {"create", "create", cmdCreate},
    {"image list", "image list", cmdImageList},
    {"image ls", "image list", cmdImageList},
    {"image pull", "image pull", cmdImagePull},
    {"image delete", "image delete", cmdImageDelete},
    {"image rm", "image delete", cmdImageDelete},
    {"image inspect", "image inspect", cmdImageInspect},
    {"image prune", "image prune", cmdImagePrune},
    {"volume list", "volume list", cmdVolumeList},
    {"volume ls", "volume list", cmdVolumeList},
    {"volume create", "volume create", cmdVolumeCreate},
    {"volume delete", "volume delete", cmdVolumeDelete},
    {"volume rm", "volume delete", cmdVolumeDelete},
    {"volume inspect", "volume inspect", cmdVolumeInspect},
    {"network list", "network list", cmdNetworkList},
    {"network ls", "network list", cmdNetworkList},
    {"network create", "network create", cmdNetworkCreate},
    {"network delete", "network delete", cmdNetworkDelete},
    {"network rm", "network delete", cmdNetworkDelete},
    {"network inspect", "network inspect", cmdNetworkInspect},
    {"system status", "system status", cmdSystemStatus},
    {"system start", "system start", cmdSystemStart},
    {"system stop", "system stop", cmdSystemStop},
    {"system kernel set", "system kernel set", cmdKernelSet},
    {"sim seed-demo", "sim seed-demo", cmdSeedDemo},
    {"sim service", "sim service", cmdSimService},
    {"sim json", "sim json", cmdSimJson},
    {"sim log", "sim log", cmdSimLog},
};

const QStringList groups{u"image"_s, u"volume"_s, u"network"_s, u"system"_s, u"system kernel"_s, u"sim"_s};

int finish(const CliExit &exit)
{
    std::fflush(stdout);
    if (!exit.stderrText.isEmpty())
        std::fwrite(exit.stderrText.constData(), 1, static_cast<size_t>(exit.stderrText.size()), stderr);
    std::fflush(stderr);
    return exit.code;
}

int dispatch(QStringList args)
{
    while (!args.isEmpty() && args.first() == u"--debug"_s)
        args.removeFirst();
    if (args.isEmpty() || args.first() == u"-h"_s || args.first() == u"--help"_s) {
        printLine(
            u"OVERVIEW: A container platform for macOS (stand-in)\n\nUSAGE: container [--debug] <subcommand>"_s);
        return args.isEmpty() ? 64 : 0;
    }
    if (args.first() == u"--version"_s || args.first() == u"-v"_s) {
        printLine(u"container CLI version 1.2.2 (build: release, commit: 0190097)"_s);
        return 0;
    }
    // Longest spelling first: "system kernel set" before "system".
    for (int words = 3; words >= 1; --words) {
        if (args.size() < words)
            continue;
        const QString typed = args.mid(0, words).join(u' ');
        for (const Entry &entry : commands) {
            if (typed != QLatin1String(entry.spelling))
                continue;
            const QString path = QString::fromLatin1(entry.canonical);
            applyFaults(path);
            StateStore store(StateStore::resolveAppRoot());
            entry.run(store, args.mid(words));
            return 0;
        }
    }
    QString prefix = u"container"_s;
    qsizetype consumed = 0;
    for (int words = 2; words >= 1; --words) {
        if (args.size() >= words && groups.contains(args.mid(0, words).join(u' '))) {
            prefix += u' ' + args.mid(0, words).join(u' ');
            consumed = words;
            break;
        }
    }
    if (consumed == args.size()) {
        printLine(u"USAGE: "_s + prefix + u" <subcommand>"_s);
        return 0;
    }
    failUsage(u"Unexpected argument '%1'"_s.arg(args.at(consumed)), prefix + u" [--debug] <subcommand>"_s,
              prefix);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    args.reserve(argc);
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    try {
        const int code = dispatch(args);
        std::fflush(stdout);
        return code;
    } catch (const CliExit &exit) {
        return finish(exit);
    }
}
