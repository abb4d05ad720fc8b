// The stand-in `container` tool: a development and demo replacement for Apple's container
// command-line tool on machines where the real one cannot run. It keeps its state in the
// application root and answers with the real tool's texts, JSON layouts and exit codes.

#include "Cli.h"
#include "Commands.h"
#include "Faults.h"
#include "StateStore.h"
#include "ToolVersion.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace sim;

namespace {

struct Entry {
    const char *spelling;  // words as typed (group aliases already resolved)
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
    {"stats", "stats", cmdStats},
    {"export", "export", cmdExport},
    {"image list", "image list", cmdImageList},
    {"image ls", "image list", cmdImageList},
    {"image pull", "image pull", cmdImagePull},
    {"image delete", "image delete", cmdImageDelete},
    {"image rm", "image delete", cmdImageDelete},
    {"image inspect", "image inspect", cmdImageInspect},
    {"image prune", "image prune", cmdImagePrune},
    {"registry login", "registry login", cmdRegistryLogin},
    {"registry logout", "registry logout", cmdRegistryLogout},
    {"registry list", "registry list", cmdRegistryList},
    {"registry ls", "registry list", cmdRegistryList},
    {"volume list", "volume list", cmdVolumeList},
    {"volume ls", "volume list", cmdVolumeList},
    {"volume create", "volume create", cmdVolumeCreate},
    {"volume delete", "volume delete", cmdVolumeDelete},
    {"volume rm", "volume delete", cmdVolumeDelete},
    {"volume inspect", "volume inspect", cmdVolumeInspect},
    {"volume prune", "volume prune", cmdVolumePrune},
    {"network list", "network list", cmdNetworkList},
    {"network ls", "network list", cmdNetworkList},
    {"network create", "network create", cmdNetworkCreate},
    {"network delete", "network delete", cmdNetworkDelete},
    {"network rm", "network delete", cmdNetworkDelete},
    {"network inspect", "network inspect", cmdNetworkInspect},
    {"network prune", "network prune", cmdNetworkPrune},
    {"build", "build", cmdBuild},
    {"builder start", "builder start", cmdBuilderStart},
    {"builder status", "builder status", cmdBuilderStatus},
    {"builder stop", "builder stop", cmdBuilderStop},
    {"builder delete", "builder delete", cmdBuilderDelete},
    {"builder rm", "builder delete", cmdBuilderDelete},
    {"system status", "system status", cmdSystemStatus},
    {"system start", "system start", cmdSystemStart},
    {"system stop", "system stop", cmdSystemStop},
    {"system version", "system version", cmdSystemVersion},
    {"system df", "system df", cmdSystemDf},
    {"system kernel set", "system kernel set", cmdKernelSet},
    {"sim seed-demo", "sim seed-demo", cmdSeedDemo},
    {"sim service", "sim service", cmdSimService},
    {"sim json", "sim json", cmdSimJson},
    {"sim log", "sim log", cmdSimLog},
    {"sim machine", "sim machine", cmdSimMachine},
};

const QStringList groups{u"image"_s,  u"registry"_s,      u"volume"_s, u"network"_s,
                         u"system"_s, u"system kernel"_s, u"builder"_s, u"sim"_s};

// Commands of the real tool that the stand-in does not answer.
const QStringList notImplemented{u"copy"_s,        u"machine"_s,     u"k8s"_s,        u"image tag"_s,
                                 u"image push"_s, u"image save"_s,  u"image load"_s, u"system logs"_s,
                                 u"system dns"_s, u"system property"_s};

// The one-letter group spellings and the alias of `copy`.
QString resolveAlias(const QString &word)
{
    static const QHash<QString, QString> aliases{
        {u"i"_s, u"image"_s},  {u"r"_s, u"registry"_s}, {u"v"_s, u"volume"_s}, {u"n"_s, u"network"_s},
        {u"s"_s, u"system"_s}, {u"m"_s, u"machine"_s},  {u"cp"_s, u"copy"_s}};
    return aliases.value(word, word);
}

int finish(const CliExit &exit)
{
    std::fflush(stdout);
    if (!exit.stderrText.isEmpty())
        std::fwrite(exit.stderrText.constData(), 1, static_cast<size_t>(exit.stderrText.size()), stderr);
    std::fflush(stderr);
    return exit.code;
}

bool serviceIsRunning()
{
    StateStore store(StateStore::resolveAppRoot());
    store.load();
    return store.serviceRunning();
}

void printRootHelp()
{
    printLine(
        u"OVERVIEW: A container platform for macOS (stand-in)\n\nUSAGE: container [--debug] <subcommand>"_s);
    printLine(serviceIsRunning() ? u"\nPLUGINS:"_s
                                 : u"\nPLUGINS: not available, run `container system start`"_s);
}

// An unknown first word names a command plugin; the stand-in has none.
[[noreturn]] void failPluginLookup(const QString &word)
{
    const QString root = installRoot();
    const QString hints = root + u"libexec/container-plugins/"_s + word + u"\n  - "_s + root +
                          u"libexec/container/plugins/"_s + word;
    if (!serviceIsRunning())
        failValidation(u"Plugins are unavailable. Start the container system services and retry:\n\n"
                       u"    container system start\n\nCheck to see that the plugin exists under:\n  - "_s +
                       hints + u"\n"_s);
    failValidation(u"Plugin 'container-%1' not found.\n\n"
                   u"- If system services are not running, start them with: container system start\n"
                   u"- If the plugin isn't installed, ensure it exists under:\n\n"
                   u"Check to see that the plugin exists under:\n  - "_s.arg(word) +
                   hints + u"\n"_s);
}

// Runs the command whose spelling the first words are; false when none matches.
bool runCommand(const QStringList &args)
{
    // Longest spelling first: "system kernel set" before "system".
    for (int words = 3; words >= 1; --words) {
        if (args.size() < words)
            continue;
        const QString typed = args.mid(0, words).join(u' ');
        if (notImplemented.contains(typed))
            fail(u"the stand-in container tool does not implement `container %1`"_s.arg(typed));
        for (const Entry &entry : commands) {
            if (typed != QLatin1String(entry.spelling))
                continue;
            applyFaults(QString::fromLatin1(entry.canonical));
            StateStore store(StateStore::resolveAppRoot());
            entry.run(store, args.mid(words));
            return true;
        }
    }
    return false;
}

int dispatch(QStringList args)
{
    while (!args.isEmpty() && args.first() == u"--debug"_s)
        args.removeFirst();
    if (args.isEmpty() || args.first() == u"-h"_s || args.first() == u"--help"_s) {
        printRootHelp();
        return 0;
    }
    if (args.first() == u"--version"_s) {
        printLine(QString::fromLatin1(version::cliLine));
        return 0;
    }
    if (args.first().startsWith(u'-'))
        failValidation(u"unknown option '%1'"_s.arg(args.first()));
    if (args.first() == u"help"_s) { // a hidden spelling of --help
        if (args.size() == 1)
            printRootHelp();
        else
            printLine(u"USAGE: container "_s + args.mid(1).join(u' ') + u" [<options>]"_s);
        return 0;
    }
    args[0] = resolveAlias(args.first());
    if (args.first() == u"network"_s && !hasNetworkCommands())
        failPluginLookup(args.first()); // the group only exists from macOS 26 on
    if (runCommand(args))
        return 0;
    QString prefix = u"container"_s;
    qsizetype consumed = 0;
    for (int words = 2; words >= 1; --words) {
        if (args.size() >= words && groups.contains(args.mid(0, words).join(u' '))) {
            prefix += u' ' + args.mid(0, words).join(u' ');
            consumed = words;
            break;
        }
    }
    if (consumed == 0)
        failPluginLookup(args.first());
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
