// run and create: the image, the new container's configuration and bundle, and the first start.

#include "ArgParser.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ContainerConfig.h"
#include "ImageStore.h"
#include "RunPaths.h"
#include "Runtime.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// Both commands share this path, and run adds the start and the container's output. Options and
// the reference are checked before the service is required, and the kernel before an image may be
// fetched, so a bad command line fails early and leaves no container behind.
void runOrCreate(StateStore &store, const QStringList &args, bool run)
{
    const CommandSpec spec = runSpec(run ? u"run"_s : u"create"_s);
    const ParsedArgs parsed = parseArgs(spec, args);
    const bool dnsOptions = parsed.has(u"dns"_s) || parsed.has(u"dns-domain"_s) ||
                            parsed.has(u"dns-search"_s) || parsed.has(u"dns-option"_s);
    if (parsed.has(u"no-dns"_s) && dnsOptions)
        failSpecUsage(
            spec,
            u"--no-dns cannot be used together with --dns, --dns-domain, --dns-option or --dns-search"_s);
    checkScheme(parsed);
    const QString reference = normalizeReference(parsed.positionals().first());
    if (reference.isEmpty())
        fail(u"invalid reference format: %1"_s.arg(parsed.positionals().first()));

    requireService(store, true);
    if (run) // run checks the name before it fetches anything; create leaves it to the service
        newContainerId(store, parsed);
    if (store.kernel().isEmpty() && !parsed.has(u"kernel"_s))
        fail(u"default kernel not configured for architecture arm64, please use the `container system kernel "
             u"set` "
             "command to configure it"_s);
    // The default path is built even when no default kernel is set; the check above then
    // guarantees that --kernel replaces it.
    const QString kernel = kernelSource(store.path(u"kernels/"_s + store.kernel()), parsed);
    const QJsonObject image = ensureImage(store, reference); // a missing image is fetched, as the tool does
    QStringList autoCreated;
    ContainerRecord record(buildContainer(store, parsed, image, reference, &autoCreated));
    const QString id = record.id();
    for (const QString &volume : autoCreated)
        printErrLine(u"named volume was automatically created: [\"volume\": %1]"_s.arg(volume));
    // The bundle has to be written before the start below, which works on the container it
    // describes.
    writeBundle(store, record, kernel, parsed.values(u"kernel-arg"_s));

    // For create this stays default-constructed and is still handed to keepAfterStart.
    StartOutcome outcome;
    if (run)
        outcome = startContainer(store, record);
    keepAfterStart(store, record, outcome);
    store.save();
    // The id is written without a newline, for both commands, and before a failing exit status can
    // end the command.
    if (parsed.has(u"cidfile"_s)) {
        QFile cid(parsed.value(u"cidfile"_s));
        if (cid.open(QIODevice::WriteOnly))
            cid.write(id.toUtf8());
    }
    if (!run) {
        printLine(id);
        return;
    }
    // A detached run prints the id and returns normally; the container's output and exit status
    // are not passed on.
    if (parsed.has(u"detach"_s)) {
        if (drawsPlainProgress(parsed)) {
            printErrLine(u"[0/6] [0s]"_s);
            printErrLine(u"[6/6] Starting container [0s]"_s);
        }
        printLine(id);
        return;
    }
    // Attached: the container's output is the command's output, its exit status the exit code.
    writeOut(outcome.output);
    // Thrown last, so the state is already saved when a non-zero status leaves the function.
    if (outcome.exitCode != 0)
        throw CliExit{outcome.exitCode, {}};
}

} // namespace

void cmdRun(StateStore &store, const QStringList &args)
{
    runOrCreate(store, args, true);
}

void cmdCreate(StateStore &store, const QStringList &args)
{
    runOrCreate(store, args, false);
}

void cmdSimMachine(StateStore &store, const QStringList &args)
{
    // The fixed options go in front of the caller's arguments, so they are parsed as options ahead
    // of the image name.
    runOrCreate(store, QStringList{u"--detach"_s, u"--label"_s, u"com.apple.container.plugin=machine"_s} + args,
                true);
}

} // namespace sim
