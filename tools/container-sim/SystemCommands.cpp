// system status, start, stop and kernel set; the stand-in's own `sim service`.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Networks.h"
#include "Resources.h"
#include "Runtime.h"
#include "ToolVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const auto apiserverVersion = QString::fromLatin1(version::apiServerLine);
const auto apiserverCommit = QString::fromLatin1(version::commit);
const auto recommendedKernel = u"vmlinux-6.18.15-186"_s;

QString logTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return now.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s) + (offset < 0 ? u'-' : u'+') +
           u"%1%2"_s.arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

void logLine(const QString &metadata, const QString &message)
{
    printLine(u"%1 info com.apple.container.cli: %2[ContainerCommands] %3"_s.arg(
        logTime(), metadata.isEmpty() ? QString() : metadata + u' ', message));
}

void installKernel(StateStore &store, const QString &name, const QByteArray &content)
{
    QDir().mkpath(store.path(u"kernels"_s));
    QFile file(store.path(u"kernels/"_s + name));
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(content);
    const QString link = store.path(u"kernels/default.kernel-arm64"_s);
    QFile::remove(link);
    QFile::link(name, link);
    store.setKernel(name);
}

// The NSError text of a failed file copy, as the kernel service passes it on.
QString copyErrorText(int code, const QString &source, const QString &destination)
{
    const QString name = QFileInfo(source).fileName();
    if (code == 516) {
        return u"Error Domain=NSCocoaErrorDomain Code=516 \"\u201c%1\u201d couldn\u2019t be copied to "
               u"\u201ckernels\u201d "
               "because an item with the same name already exists.\" UserInfo={NSSourceFilePathErrorKey=%2, "
               "NSUserStringVariant=(\n    Copy\n), NSDestinationFilePath=%3, NSFilePath=%2, "
               "NSUnderlyingError=0x600003e1c2d0 {Error Domain=NSPOSIXErrorDomain Code=17 \"File exists\"}}"_s
                   .arg(name, source, destination);
    }
    return u"Error Domain=NSCocoaErrorDomain Code=260 \"The file \u201c%1\u201d couldn\u2019t be opened "
           u"because there "
           "is no such file.\" UserInfo={NSFilePath=%2, NSUnderlyingError=0x600003e1c2d0 {Error "
           "Domain=NSPOSIXErrorDomain Code=2 \"No such file or directory\"}}"_s.arg(name, source);
}

} // namespace

void cmdSystemStatus(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container system status"_s,
        u"container system status [--prefix <prefix>] [--format <format>] [--debug]"_s,
        {option(u"prefix"_s, {u"-p"_s, u"--prefix"_s}), formatFlag()}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    store.load();
    const QString state = store.serviceState();
    const bool running = state == u"running"_s;
    if (format == u"json"_s) {
        QJsonObject status{{u"apiServerAppName"_s, running ? u"container-apiserver"_s : QString()},
                           {u"apiServerBuild"_s, running ? u"release"_s : QString()},
                           {u"apiServerCommit"_s, running ? apiserverCommit : QString()},
                           {u"apiServerVersion"_s, running ? apiserverVersion : QString()},
                           {u"appRoot"_s, running ? store.root() + u'/' : QString()},
                           {u"installRoot"_s, running ? installRoot() : QString()},
                           {u"status"_s, running                        ? u"running"_s
                                         : state == u"not-responding"_s ? u"not running"_s
                                                                        : u"unregistered"_s}};
        writeOut(writeCompactJson(status) + '\n');
        if (!running)
            throw CliExit{1, {}};
        return;
    }
    if (!running) {
        printLine(state == u"not-responding"_s
                      ? u"apiserver is not running"_s
                      : u"apiserver is not running and not registered with launchd"_s);
        throw CliExit{1, {}};
    }
    if (legacyMode()) {
        printLine(u"apiserver is running"_s);
        printLine(u"application data root: "_s + store.root() + u'/');
        printLine(u"application install root: "_s + installRoot());
        printLine(
            u"container-apiserver version: container-apiserver version 0.9.0 (build: release, commit: 3e49dce)"_s);
        printLine(u"container-apiserver commit: 3e49dcef4e48121fb26a7e41f8730d7a81f5c3be"_s);
        return;
    }
    writeOut(renderTable({{u"FIELD"_s, u"VALUE"_s},
                          {u"status"_s, u"running"_s},
                          {u"appRoot"_s, store.root() + u'/'},
                          {u"installRoot"_s, installRoot()},
                          {u"logRoot"_s, QString()},
                          {u"apiserver.version"_s, apiserverVersion},
                          {u"apiserver.commit"_s, apiserverCommit},
                          {u"apiserver.build"_s, u"release"_s},
                          {u"apiserver.appName"_s, u"container-apiserver"_s}}));
}

namespace {

// A fresh API server loads the bundles: auto-remove containers go, start dates are forgotten.
void reloadContainers(StateStore &store)
{
    for (ContainerRecord record : containersInOrder(store)) {
        if (record.autoRemove()) {
            forgetContainer(store, record.id());
            continue;
        }
        record.markStopped();
        record.forgetStartedDate();
        putContainer(store, record);
    }
}

void createServiceFolders(const StateStore &store)
{
    for (const auto &dir : {u"apiserver"_s, u"containers"_s, u"content/blobs/sha256"_s, u"kernels"_s,
                            u"networks"_s, u"snapshots"_s, u"volumes"_s, u"plugin-state"_s})
        QDir().mkpath(store.path(dir));
    QFile plist(store.path(u"apiserver/apiserver.plist"_s));
    if (plist.open(QIODevice::WriteOnly))
        plist.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
            "<string>com.apple.container.apiserver</string></dict></plist>\n");
}

// Asks on stdout whether to install the recommended kernel, like the tool; fails on a closed stdin.
bool userWantsKernel()
{
    printErrLine(u"No default kernel configured."_s);
    writeOut("Install the recommended default kernel from "
             "[https://github.com/kata-containers/kata-containers/releases/download/3.28.0/"
             "kata-static-3.28.0-arm64.tar.zst]? [Y/n]: ");
    flushOut();
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        fail(u"failed to read user input"_s);
    const QString answer = QString::fromLocal8Bit(buffer).trimmed().toLower();
    return answer.isEmpty() || answer == u"y"_s || answer == u"yes"_s;
}

} // namespace

void cmdSystemStart(StateStore &defaultStore, const QStringList &args)
{
    static const CommandSpec spec{
        u"container system start"_s,
        u"container system start [--app-root <app-root>] [--install-root <install-root>] [--log-root "
        u"<log-root>] "
        "[--enable-kernel-install] [--disable-kernel-install] [--timeout <timeout>] [--debug]"_s,
        {option(u"app-root"_s, {u"-a"_s, u"--app-root"_s}), option(u"install-root"_s, {u"--install-root"_s}),
         option(u"log-root"_s, {u"--log-root"_s}), decimalOption(u"timeout"_s, {u"--timeout"_s}),
         flag(u"enable-kernel-install"_s, {u"--enable-kernel-install"_s}),
         flag(u"disable-kernel-install"_s, {u"--disable-kernel-install"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    StateStore other(QDir::cleanPath(QDir::current().absoluteFilePath(parsed.value(u"app-root"_s, u"."_s))));
    StateStore &store = parsed.has(u"app-root"_s) ? other : defaultStore;

    store.beginUpdate();
    printErrLine(u"Launching container-apiserver..."_s);
    if (!store.serviceRunning())
        reloadContainers(store);
    createServiceFolders(store);
    store.setServiceState(u"running"_s);
    ensureDefaultNetwork(store);
    store.save();
    printErrLine(u"Testing access to container-apiserver..."_s);
    printErrLine(u"Verifying machine API server is running..."_s);

    if (!store.kernel().isEmpty() || parsed.has(u"disable-kernel-install"_s))
        return;
    if (!parsed.has(u"enable-kernel-install"_s)) {
        store.endUpdate(); // never hold the state while waiting for an answer
        if (!userWantsKernel()) {
            printErrLine(
                u"Please use the `container system kernel set --recommended` command to configure the "
                "default kernel"_s);
            return;
        }
    }
    printErrLine(u"Installing kernel..."_s);
    store.beginUpdate();
    installKernel(store, recommendedKernel, "stand-in kernel image\n");
    store.save();
}

void cmdSystemStop(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container system stop"_s,
                                  u"container system stop [--prefix <prefix>] [--debug]"_s,
                                  {option(u"prefix"_s, {u"-p"_s, u"--prefix"_s})}};
    parseArgs(spec, args);
    store.beginUpdate();
    logLine({}, u"checking if APIServer is alive"_s);
    if (!store.serviceRunning()) {
        logLine({}, u"APIServer health check failed, skipping bootout"_s);
        return;
    }
    logLine(u"stopTimeoutSeconds=5"_s, u"stopping containers"_s);
    QStringList ids;
    for (ContainerRecord record : containersInOrder(store)) {
        ids.append(record.id());
        record.markStopped();
        keepOrForget(store, record);
    }
    ids.sort();
    for (const QString &id : ids)
        printLine(id);
    logLine({}, u"waiting for containers to exit"_s);
    store.setServiceState(u"unregistered"_s);
    store.save();
    const QString uid = QString::number(::getuid());
    for (const auto &label :
         {u"com.apple.container.apiserver"_s, u"com.apple.container.container-network-vmnet.default"_s,
          u"com.apple.container.container-core-images"_s})
        logLine(u"label=gui/"_s + uid + u'/' + label, u"stopping service"_s);
}

void cmdKernelSet(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container system kernel set"_s,
        u"container system kernel set [--binary <binary>] [--tar <tar>] [--digest <digest>] [--arch <arch>] "
        "[--recommended] [--force] [--debug]"_s,
        {option(u"binary"_s, {u"--binary"_s}), option(u"tar"_s, {u"--tar"_s}),
         option(u"digest"_s, {u"--digest"_s}), option(u"arch"_s, {u"--arch"_s}),
         flag(u"recommended"_s, {u"--recommended"_s}), flag(u"force"_s, {u"--force"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const bool recommended = parsed.has(u"recommended"_s); // overrides every other option
    const QString tar = parsed.value(u"tar"_s);
    if (!recommended) {
        if (parsed.has(u"digest"_s) && !parsed.has(u"tar"_s))
            failValidation(u"'--digest' can only be used with '--tar'"_s);
        if ((tar.startsWith(u"http://"_s) || tar.startsWith(u"https://"_s)) && !parsed.has(u"digest"_s))
            failValidation(u"'--digest' is required when '--tar' is a remote URL"_s);
        if (!parsed.has(u"binary"_s))
            failValidation(u"missing argument '--binary'"_s);
    }
    const QString arch = parsed.value(u"arch"_s, u"arm64"_s);
    if (arch != u"arm64"_s && arch != u"amd64"_s)
        fail(u"unsupported architecture %1"_s.arg(arch));
    requireService(store, true);
    // The recommended kernel comes out of its downloaded archive into a temporary folder.
    if (!recommended && (tar.startsWith(u"http://"_s) || tar.startsWith(u"https://"_s)))
        fail(u"the stand-in container tool does not download kernels; use a local --tar or --binary"_s);
    // The recommended kernel comes out of its downloaded archive into a temporary folder; a
    // member of a local archive is read from the archive file itself.
    const QString source = recommended      ? QDir::tempPath() + u"/kernel-download/"_s + recommendedKernel
                           : !tar.isEmpty() ? QDir::current().absoluteFilePath(tar)
                                            : QDir::current().absoluteFilePath(parsed.value(u"binary"_s));
    const QString name =
        QFileInfo(recommended || tar.isEmpty() ? source : parsed.value(u"binary"_s)).fileName();
    const QString destination = store.path(u"kernels/"_s + name);
    if (!recommended && !QFileInfo(source).isFile())
        fail(copyErrorText(260, source, destination));
    QDir().mkpath(store.path(u"kernels"_s));
    if (QFileInfo::exists(destination)) {
        if (!parsed.has(u"force"_s))
            fail(copyErrorText(516, source, destination));
        QFile::remove(destination);
    }
    if (recommended) {
        installKernel(store, recommendedKernel, "stand-in kernel image\n");
        store.save();
        return;
    }
    if (!QFile::copy(source, destination))
        fail(copyErrorText(260, source, destination));
    installKernel(store, name, {});
    store.save();
}

void cmdSimService(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container sim service"_s,
                                  u"container sim service running|stopped|not-responding"_s,
                                  {},
                                  {{u"running|stopped|not-responding"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString state = parsed.positionals().value(0);
    const QString stored = state == u"stopped"_s ? u"unregistered"_s : state;
    if (!QStringList{u"running"_s, u"unregistered"_s, u"not-responding"_s}.contains(stored))
        failUsage(u"Missing expected argument 'running|stopped|not-responding'"_s, spec.usage, spec.path);
    store.beginUpdate();
    if (stored == u"running"_s)
        ensureDefaultNetwork(store);
    store.setServiceState(stored);
    store.save();
}

} // namespace sim
