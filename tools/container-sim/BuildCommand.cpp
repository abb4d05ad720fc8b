// build: checks the options as the tool does, starts the builder, plays the Dockerfile's steps
// in BuildKit's plain progress text on stderr and stores the image under every tag.

#include "ArgParser.h"
#include "BuildPlan.h"
#include "Builder.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ImageStore.h"
#include "Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

volatile std::sig_atomic_t buildStarted = 0;
volatile std::sig_atomic_t caughtSignal = 0;

// Before the build stream starts the tool exits at once with 128 + signal; afterwards the
// first signal ends the build and later ones are ignored.
extern "C" void onBuildSignal(int signal)
{
    if (!buildStarted)
        _exit(128 + signal);
    if (caughtSignal == 0)
        caughtSignal = signal;
}

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onBuildSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t signals; // a parent may have handed them on blocked
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// Sleeps; true when a signal arrived meanwhile.
bool pause(int ms)
{
    for (int slept = 0; slept < ms && caughtSignal == 0; slept += 10)
        sleepMs(qMin(10, ms - slept));
    return caughtSignal != 0;
}

const CommandSpec &buildSpec()
{
    static const CommandSpec spec{
        u"container build"_s,
        u"container build [<options>] [<context-dir>]"_s,
        {option(u"file"_s, {u"-f"_s, u"--file"_s}),
         option(u"tag"_s, {u"-t"_s, u"--tag"_s}),
         option(u"arch"_s, {u"-a"_s, u"--arch"_s}),
         option(u"os"_s, {u"--os"_s}),
         option(u"platform"_s, {u"--platform"_s}),
         option(u"build-arg"_s, {u"--build-arg"_s}),
         option(u"label"_s, {u"-l"_s, u"--label"_s}),
         option(u"secret"_s, {u"--secret"_s}),
         integerOption(u"cpus"_s, {u"-c"_s, u"--cpus"_s}, int64Min, int64Max),
         option(u"memory"_s, {u"-m"_s, u"--memory"_s}),
         flag(u"no-cache"_s, {u"--no-cache"_s}),
         flag(u"pull"_s, {u"--pull"_s}),
         flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s}),
         option(u"output"_s, {u"-o"_s, u"--output"_s}),
         choiceOption(u"progress"_s, {u"--progress"_s}, {u"auto"_s, u"plain"_s, u"tty"_s}),
         option(u"ssh"_s, {u"--ssh"_s}),
         option(u"target"_s, {u"--target"_s}),
         integerOption(u"vsock-port"_s, {u"--vsock-port"_s}, 0, uint32Max),
         option(u"dns"_s, {u"--dns"_s}),
         option(u"dns-domain"_s, {u"--dns-domain"_s}),
         option(u"dns-option"_s, {u"--dns-option"_s}),
         option(u"dns-search"_s, {u"--dns-search"_s}),
         option(u"cache-in"_s, {u"--cache-in"_s}),
         option(u"cache-out"_s, {u"--cache-out"_s})},
        {{u"context-dir"_s, false}}};
    return spec;
}

// The secret options as the tool checks them while parsing (exit 64); the values are only
// checked for presence, never kept.
void checkSecrets(const ParsedArgs &parsed)
{
    for (const QString &secret : parsed.values(u"secret"_s)) {
        if (!secret.startsWith(u"id="_s))
            failSpecUsage(buildSpec(), u"secret must start with id=<key>: %1"_s.arg(secret));
        const QStringList parts = secret.split(u',');
        const QString key = parts.first().mid(3);
        if (key.contains(u'='))
            failSpecUsage(buildSpec(), u"secret id cannot contain '=': %1"_s.arg(key));
        if (parts.size() == 1 || parts.value(1).startsWith(u"env="_s)) {
            const QString var = parts.size() == 1 ? key : parts.value(1).mid(4);
            if (parts.size() > 2 || !qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
                failSpecUsage(buildSpec(), parts.size() > 2 ? u"secret bad value %1"_s.arg(secret)
                                                            : u"secret env var doesn't exist %1"_s.arg(var));
        } else if (parts.size() != 2 || !parts.value(1).startsWith(u"src="_s)) {
            failSpecUsage(buildSpec(), u"secret bad value %1"_s.arg(secret));
        }
    }
}

// The Dockerfile's path as the tool finds it (step 1 of a build).
QString locateDockerfile(const ParsedArgs &parsed, const QString &context)
{
    if (parsed.has(u"file"_s)) {
        const QString file = parsed.value(u"file"_s);
        if (file != u"-"_s && !QFileInfo::exists(file))
            failSpecUsage(buildSpec(), u"dockerfile does not exist %1"_s.arg(file));
        return file;
    }
    for (const QString &name : {u"Dockerfile"_s, u"Containerfile"_s}) {
        if (QFileInfo(QDir(context).filePath(name)).isFile())
            return QDir(context).filePath(name);
    }
    failSpecUsage(buildSpec(), u"dockerfile not found in context dir"_s);
}

QStringList checkedTags(const ParsedArgs &parsed)
{
    QStringList tags;
    for (const QString &tag : parsed.values(u"tag"_s)) {
        if (normalizeReference(tag).isEmpty())
            failSpecUsage(buildSpec(), u"invalid reference %1"_s.arg(tag));
        tags.append(normalizeReference(tag));
    }
    if (tags.isEmpty())
        tags.append(normalizeReference(randomUuid().toLower()));
    return tags;
}

QStringList buildPlatforms(const ParsedArgs &parsed)
{
    static const QStringList arches{u"amd64"_s,   u"arm64"_s, u"arm"_s,    u"386"_s,
                                    u"ppc64le"_s, u"s390x"_s, u"riscv64"_s};
    QStringList wanted;
    for (const QString &list : parsed.values(u"platform"_s))
        wanted += list.split(u',', Qt::SkipEmptyParts);
    if (wanted.isEmpty() && !envString("CONTAINER_DEFAULT_PLATFORM").isEmpty())
        wanted.append(envString("CONTAINER_DEFAULT_PLATFORM"));
    if (wanted.isEmpty()) {
        const QStringList oses =
            parsed.has(u"os"_s) ? parsed.value(u"os"_s).split(u',') : QStringList{u"linux"_s};
        const QStringList archs =
            parsed.has(u"arch"_s) ? parsed.value(u"arch"_s).split(u',') : QStringList{u"arm64"_s};
        for (const QString &os : oses) {
            for (const QString &arch : archs) {
                if (os != u"linux"_s || !arches.contains(arch))
                    fail(u"invalid os/architecture combination %1/%2"_s.arg(os, arch));
                wanted.append(os + u'/' + arch);
            }
        }
    }
    QStringList platforms;
    for (const QString &p : wanted) {
        const QStringList parts = p.split(u'/');
        if (parts.size() < 2 || parts.size() > 3 || parts[0] != u"linux"_s || !arches.contains(parts[1]))
            fail(u"invalid platform specified %1"_s.arg(p));
        const QString full = p == u"linux/arm64"_s ? u"linux/arm64/v8"_s : p;
        if (!platforms.contains(full))
            platforms.append(full);
    }
    return platforms;
}

QByteArray readDockerfile(const QString &path)
{
    QFile file;
    if (path == u"-"_s ? !file.open(stdin, QIODevice::ReadOnly)
                       : (file.setFileName(path), !file.open(QIODevice::ReadOnly)))
        fail(u"cannot read %1: %2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.size() >= 16384)
        fail(u"invalidArgument: \"Dockerfile size (%1 bytes) exceeds the maximum allowed size of 16384 "
             u"bytes. See "
             u"https://github.com/apple/container/issues/735.\""_s.arg(bytes.size()));
    return bytes;
}

void readSecretFiles(const ParsedArgs &parsed)
{
    for (const QString &secret : parsed.values(u"secret"_s)) {
        const QString src =
            secret.section(u',', 1).startsWith(u"src="_s) ? secret.section(u',', 1).mid(4) : QString();
        if (!src.isEmpty() && !QFileInfo(src).isFile())
            fail(u"secret file %1 does not exist"_s.arg(src));
    }
}

// The plain progress text of one build, step numbers in order of appearance.
class ProgressPrinter {
  public:
    explicit ProgressPrinter(int delayMs) : m_delay(delayMs) {}

    // Prints a step; false when it failed or a signal cancelled it.
    bool play(const BuildStep &step, bool cached)
    {
        const QString n = u"#"_s + QString::number(++m_number);
        printErrLine((m_number > 1 ? u"\n"_s : QString()) + n + u' ' + step.name);
        if (cached) {
            printErrLine(n + u" CACHED"_s);
            return true;
        }
        const bool quick = step.name.startsWith(u"[resolver]"_s) || step.name.startsWith(u"[internal]"_s);
        if (!quick && pause(m_delay))
            return cancelled(n);
        for (const QString &task : step.tasks)
            printErrLine(n + u' ' + task);
        for (const QString &line : step.output) {
            printErrLine(n + u' ' + line);
            if (pause(m_delay / 4))
                return cancelled(n);
        }
        if (!step.error.isEmpty()) {
            printErrLine(n + u" ERROR: "_s + step.error);
            return false;
        }
        printErrLine(n + u" DONE "_s + QString::number(quick ? 0.0 : 0.1 + m_delay / 1000.0, 'f', 1) + u's');
        return true;
    }

  private:
    bool cancelled(const QString &n)
    {
        printErrLine(n + u" CANCELED"_s);
        return false;
    }

    int m_delay;
    int m_number = 0;
};

[[noreturn]] void failSolve(const QString &message)
{
    fail(u"unknown: \"failed to solve: "_s + message + u'"');
}

// The failed step's block, as plain mode prints it when the display closes.
void printFailedStep(const BuildStep &step)
{
    printErrLine(u"------"_s);
    printErrLine(u" > "_s + step.name + u':');
    for (const QString &line : step.output.mid(qMax<qsizetype>(0, step.output.size() - 10)))
        printErrLine(line);
    printErrLine(u"------"_s);
}

// Pulls the base images the build needs (the host does this for the builder) and gives their
// configurations; a failure shows on its resolver step.
QHash<QString, QJsonObject> pullBaseImages(const QStringList &images, bool pull)
{
    StateStore store(StateStore::resolveAppRoot());
    requireService(store, true);
    QHash<QString, QJsonObject> configs;
    for (const QString &image : images) {
        try {
            if (pull)
                store.removeRecord(u"images"_s, image);
            configs.insert(image, ensureImage(store, image).value(u"config"_s).toObject());
        } catch (const CliExit &error) {
            store.endUpdate();
            printErrLine(u"#1 [resolver] fetching image..."_s + image);
            printErrLine(u"#1 ERROR: "_s + QString::fromUtf8(error.stderrText).trimmed().mid(7));
            throw;
        }
    }
    store.save();
    return configs;
}

// Stores the built image under every tag and the steps that ran in the build cache.
void storeBuiltImage(const BuildPlan &plan, const QStringList &tags, const QStringList &platforms)
{
    StateStore store(StateStore::resolveAppRoot());
    requireService(store, true);
    const QString finalKey = plan.steps.last().cacheKey + plan.steps.value(plan.steps.size() - 2).cacheKey;
    const QString digest =
        u"sha256:"_s + sha256Hex((finalKey + platforms.join(u',') + tags.first()).toUtf8());
    for (const QString &tag : tags) {
        const QJsonObject entry{{u"reference"_s, tag},
                                {u"digest"_s, digest},
                                {u"indexSize"_s, 1609},
                                {u"created"_s, isoDate(nowUtc())},
                                {u"platforms"_s, QJsonArray::fromStringList(platforms)},
                                {u"size"_s, 8400000 + static_cast<int>(plan.history.size()) * 4096},
                                {u"config"_s, plan.config},
                                {u"history"_s, QJsonArray::fromStringList(plan.history)}};
        storeImage(store, entry, platforms);
    }
    store.save();
}

void rememberCachedSteps(const QList<BuildStep> &steps)
{
    StateStore store(StateStore::resolveAppRoot());
    store.beginUpdate();
    for (const BuildStep &step : steps) {
        if (!step.cacheKey.isEmpty())
            store.putRecord(u"buildCache"_s, step.cacheKey, true);
    }
    store.save();
}

} // namespace

void cmdBuild(StateStore &store, const QStringList &args)
{
    installSignalHandlers();
    const ParsedArgs parsed = parseArgs(buildSpec(), args);
    const QString context = parsed.positionals().value(0, u"."_s);
    if (!QFileInfo(context).isDir())
        failSpecUsage(buildSpec(), u"context dir does not exist %1"_s.arg(context));
    const QStringList tags = checkedTags(parsed);
    const QString dockerfilePath = locateDockerfile(parsed, context);
    checkSecrets(parsed);
    if (parsed.has(u"ssh"_s) && parsed.value(u"ssh"_s) != u"default"_s)
        failSpecUsage(buildSpec(), u"only --ssh default is currently supported"_s);
    if (parsed.has(u"ssh"_s) && envString("SSH_AUTH_SOCK").isEmpty())
        failSpecUsage(buildSpec(), u"--ssh default requires SSH_AUTH_SOCK to be set"_s);
    requireService(store, false);
    if (parsed.value(u"progress"_s) == u"tty"_s && !isatty(fileno(stderr)))
        fail(u"The operation couldn't be completed. Inappropriate ioctl for device"_s);
    const QStringList platforms = buildPlatforms(parsed);
    const qint64 memory =
        parsed.has(u"memory"_s)
            ? static_cast<qint64>(parseSizeText(parsed.value(u"memory"_s)) / (1024.0 * 1024.0))
            : 0;
    ensureBuilder(store.root(), parsed.integer(u"cpus"_s, 0), memory);

    const QByteArray text = readDockerfile(dockerfilePath);
    readSecretFiles(parsed);
    BuildInputs inputs;
    inputs.dockerfileBytes = text.size();
    inputs.contextDir = context;
    inputs.target = parsed.value(u"target"_s);
    for (const QString &arg : parsed.values(u"build-arg"_s))
        inputs.buildArgs.insert(arg.section(u'=', 0, 0), arg.contains(u'=') ? arg.section(u'=', 1) : u""_s);
    inputs.extraLabels = keyValueObject(parsed.values(u"label"_s));
    QString parseError;
    const bool parsedOk = parseDockerfile(QString::fromUtf8(text), &inputs.dockerfile, &parseError);
    QHash<QString, QJsonObject> configs;
    if (parsedOk) {
        const QStringList images = neededBaseImages(inputs, &parseError);
        configs = pullBaseImages(images, parsed.has(u"pull"_s));
    }
    inputs.baseConfig = [&configs](const QString &reference) { return configs.value(reference); };
    const BuildPlan plan = parsedOk ? planBuild(inputs) : BuildPlan{};

    buildStarted = 1; // from here a signal cancels the build
    store.load();
    const QJsonObject cache = store.section(u"buildCache"_s);
    ProgressPrinter printer(envInt("CONTAINER_SIM_BUILD_DELAY_MS", 100));
    QList<BuildStep> ran;
    const QList<BuildStep> steps =
        parsedOk ? plan.steps
                 : QList<BuildStep>{BuildStep{u"[internal] load build definition from Dockerfile"_s,
                                              {u"transferring dockerfile: %1B done"_s.arg(text.size())},
                                              {}}};
    for (const BuildStep &step : steps) {
        const bool cached =
            !parsed.has(u"no-cache"_s) && !step.cacheKey.isEmpty() && cache.contains(step.cacheKey);
        if (!printer.play(step, cached)) {
            rememberCachedSteps(ran);
            if (caughtSignal != 0)
                fail(u"interrupted: \"exiting on signal %1\""_s.arg(int(caughtSignal)));
            printFailedStep(step);
            failSolve(step.error);
        }
        ran.append(step);
    }
    if (!parsedOk || !plan.failure.isEmpty())
        failSolve(parsedOk ? plan.failure : parseError);
    rememberCachedSteps(ran);
    storeBuiltImage(plan, tags, platforms);
    for (const QString &tag : tags)
        printLine(denormalizeReference(tag));
}

} // namespace sim
