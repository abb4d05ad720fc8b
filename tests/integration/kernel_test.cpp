// Kernel download and unpacking against a release server on 127.0.0.1, with archives
// built by the real tar, xz and zstd, unpacked by the real tar and zstd, and a scripted
// container tool answering "system kernel set" (an older tool: no --recommended); then the
// tool's own kernel and its recommended one, with the stand-in tool.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/HttpsRedirector.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

const QString releasePath = u"/repos/kata-containers/kata-containers/releases/latest"_s;
const QString xzName = u"kata-static-3.2.0-arm64.tar.xz"_s;
const QString zstName = u"kata-static-3.2.0-arm64.tar.zst"_s;
const QString kernelsSubfolder = u"/opt/kata/share/kata-containers"_s;
const QString statusCall = u"system status --format json"_s;
const QString recommendedCall = u"system kernel set --recommended"_s;
const QString notFoundHint =
    u"Kernel binary not found. Please run in Terminal: container system kernel set --binary /path/to/vmlinux"_s;

// A release tree as the kata-static archives hold it: one usable kernel among
// compressed and excluded ones.
const QStringList releaseFiles = {
    kernelsSubfolder + u"/vmlinuz-6.1.62"_s,
    kernelsSubfolder + u"/vmlinux-nvidia-gpu-6.1.62"_s,
    kernelsSubfolder + u"/vmlinux-dragonball-experimental-6.1.62"_s,
    kernelsSubfolder + u"/nvidia/vmlinux"_s,
    kernelsSubfolder + u"/vmlinux-6.1.62"_s,
    u"/opt/kata/bin/kata-runtime"_s,
};

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One window's kernel area over a scripted tool, a release server and a temporary home.
struct Rig {
    test::TempHome home;
    QTemporaryDir work;
    test::LoopbackHttpServer server;
    test::ScriptedTool tool{
        work.path() + u"/tool"_s,
        {{u"system kernel set --recommended"_s,
          {{64, {}, "Error: Unknown option '--recommended'\nUsage: container system kernel set\n"}}},
         {u"system kernel set*"_s, {{0, "kernel set\n", {}}}},
         {u"system status*"_s, {{0, "apiserver is running\n", {}}}}}};
    ContainerViewModel model{ViewModelServices{std::make_shared<ContainerCLI>(QStringList{tool.path()}),
                                               std::make_shared<ScaledClock>(0.0),
                                               endpoints(),
                                               {}}};
    KernelArea &area = model.kernelArea();
    CommandConsole &console = model.console();
    int trees = 0;

    Rig()
    {
        KernelLocations locations;
        locations.zstdExecutables = {u"/usr/bin/zstd"_s};
        locations.tarExecutable = u"/usr/bin/tar"_s;
        area.setLocations(locations);
    }

    Endpoints endpoints() const
    {
        Endpoints endpoints;
        endpoints.scheme = u"http"_s;
        endpoints.gitHubAPIHost = server.hostAndPort();
        return endpoints;
    }

    // A folder holding the files (relative paths), each with its own name as content.
    QString tree(const QStringList &files)
    {
        const QString root = work.path() + u"/tree%1"_s.arg(++trees);
        for (const QString &file : files) {
            QDir().mkpath(QFileInfo(root + file).absolutePath());
            QFile out(root + file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.toUtf8());
        }
        QDir().mkpath(root);
        return root;
    }
    QByteArray xzArchive(const QString &root, const QStringList &extraTarOptions = {})
    {
        const QString out = work.path() + u"/archive%1.tar.xz"_s.arg(++trees);
        run(u"tar"_s, QStringList{u"-cJf"_s, out} + extraTarOptions + QStringList{u"-C"_s, root, u"."_s});
        return readAll(out);
    }
    QByteArray zstArchive(const QString &root, const QStringList &extraTarOptions = {})
    {
        const QString tar = work.path() + u"/archive%1.tar"_s.arg(++trees);
        run(u"tar"_s, QStringList{u"-cf"_s, tar} + extraTarOptions + QStringList{u"-C"_s, root, u"."_s});
        run(u"zstd"_s, {u"-q"_s, u"-f"_s, u"-o"_s, tar + u".zst"_s, tar});
        return readAll(tar + u".zst"_s);
    }

    // Publishes a release whose assets download through a redirect; an asset without
    // bytes is listed but not served.
    void publish(const QList<std::pair<QString, QByteArray>> &assets, const QString &tag = u"3.2.0"_s)
    {
        QJsonArray list;
        for (const auto &[name, bytes] : assets) {
            list.append(
                QJsonObject{{u"name"_s, name}, {u"browser_download_url"_s, server.url(u"/dl/"_s + name)}});
            server.setRoute(u"/dl/"_s + name, test::HttpResponse::redirect(server.url(u"/files/"_s + name)));
            if (!bytes.isNull())
                server.setRoute(u"/files/"_s + name, test::HttpResponse{200, bytes, {}});
        }
        publishBody(QJsonDocument(QJsonObject{{u"tag_name"_s, tag}, {u"assets"_s, list}}).toJson());
    }
    void publishBody(const QByteArray &body)
    {
        server.setRoute(releasePath, test::HttpResponse{200, body, {}});
    }

    QString kernels() const { return area.kernelsDirectory(); }
    QStringList log(qsizetype index) const
    {
        const LogEntry entry = console.logEntries().value(index);
        return {entry.command, entry.output, entry.error};
    }
    bool logged(const QStringList &entry) const
    {
        for (qsizetype i = 0; i < console.logEntries().size(); ++i) {
            if (log(i) == entry)
                return true;
        }
        return false;
    }
};

} // namespace

TEST(KernelDownload, XzArchiveIsPreferredDownloadedUnpackedAndSet)
{
    Rig rig;
    const QByteArray xz = rig.xzArchive(rig.tree(releaseFiles));
    rig.publish({{u"kata-static-3.2.0-nvidia-gpu-arm64.tar.xz"_s, "nvidia"},
                 {zstName, rig.zstArchive(rig.tree(releaseFiles))},
                 {xzName, xz}});
    await(rig.area.configureKernel());

    const QString archive = rig.kernels() + u"/"_s + xzName;
    const QString kernel = rig.kernels() + u"/kata_3.2.0"_s + kernelsSubfolder + u"/vmlinux-6.1.62"_s;
    EXPECT_EQ(rig.server.requestedPaths(),
              (QStringList{releasePath, u"/dl/"_s + xzName, u"/files/"_s + xzName}));
    EXPECT_EQ(readAll(archive), xz);
    EXPECT_EQ(readAll(kernel), (kernelsSubfolder + u"/vmlinux-6.1.62"_s).toUtf8());
    // The tool has no kernel of its own and refuses --recommended: the app downloads one.
    EXPECT_EQ(rig.tool.calls(), (QStringList{statusCall, recommendedCall,
                                             u"system kernel set --binary "_s + kernel, statusCall}));
    EXPECT_EQ(rig.model.settings().kernelBinaryPath(), kernel);
    // "Downloading default kernel..." is shown while it runs, not logged.
    ASSERT_EQ(rig.console.logEntries().size(), 5);
    EXPECT_EQ(rig.log(0), (QStringList{u"Download kernel"_s, u"Saved: "_s + archive, QString()}));
    EXPECT_EQ(rig.log(1).first(), u"tar extract"_s);
    EXPECT_EQ(rig.log(2), (QStringList{u"Download kernel"_s, u"Kernel extracted: "_s + kernel, QString()}));
    EXPECT_EQ(rig.log(3), (QStringList{u"container system kernel set --binary "_s + kernel, u"kernel set\n"_s,
                                       QString()}));
    EXPECT_EQ(rig.log(4),
              (QStringList{u"container system status"_s, u"apiserver is running\n"_s, QString()}));
    EXPECT_EQ(rig.console.lastCommand(), u"container system kernel set --binary "_s + kernel);
    EXPECT_EQ(rig.console.lastError(), QString());

    // The next configuration uses the stored kernel and downloads nothing.
    await(rig.area.configureKernel());
    EXPECT_EQ(rig.server.requestedPaths().size(), 3);
    EXPECT_EQ(rig.tool.calls().mid(4),
              (QStringList{statusCall, u"system kernel set --binary "_s + kernel, statusCall}));
}

TEST(KernelDownload, ZstArchiveIsDecompressedWithZstd)
{
    Rig rig;
    rig.publish(
        {{u"kata-static-3.2.0-amd64.tar.xz"_s, "x86"}, {zstName, rig.zstArchive(rig.tree(releaseFiles))}});
    const auto kernel = await(rig.area.downloadDefaultKernel());
    const QString folder = rig.kernels() + u"/kata_3.2.0"_s;
    EXPECT_EQ(kernel, folder + kernelsSubfolder + u"/vmlinux-6.1.62"_s);
    EXPECT_TRUE(QFileInfo(folder + u"/kernel.tar"_s).isFile()); // left in place
    ASSERT_EQ(rig.console.logEntries().size(), 4);
    EXPECT_EQ(rig.log(1).first(), u"zstd decompress"_s);
    EXPECT_EQ(rig.log(2).first(), u"tar extract"_s);
    EXPECT_EQ(rig.model.settings().kernelBinaryPath(), *kernel);
}

TEST(KernelDownload, FailuresAreLoggedAndEndInKernelNotFound)
{
    struct Case {
        const char *what;
        std::function<void(Rig &)> setUp;
        QString logCommand; // the entry that tells what went wrong
        QString error;      // empty: any text containing `mentions`
        QString mentions;
    };
    const QString failedExtraction = u"Kernel archive extraction failed."_s;
    const QList<Case> cases = {
        {"no release server",
         [](Rig &rig) {
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             Endpoints endpoints = rig.endpoints();
             endpoints.gitHubAPIHost = u"127.0.0.1:%1"_s.arg(closed.serverPort());
             closed.close();
             rig.area.setEndpoints(endpoints);
         },
         u"Download kernel"_s,
         {},
         u"refused"_s},
        {"release not decodable",
         [](Rig &rig) { rig.publishBody(R"({"tag_name":"3.2.0"})"); },
         u"Download kernel"_s,
         {},
         u"assets"_s},
        {"no matching asset",
         [](Rig &rig) {
             rig.publish({{u"kata-static-nvidia-arm64.tar.xz"_s, {}}, {u"kata-static-amd64.tar.xz"_s, {}}});
         },
         u"Download kernel"_s,
         u"No suitable kernel asset found."_s,
         {}},
        {"zst asset without zstd",
         [](Rig &rig) {
             KernelLocations locations = rig.area.locations();
             locations.zstdExecutables = {rig.work.path() + u"/no/zstd"_s};
             rig.area.setLocations(locations);
             rig.publish({{zstName, rig.zstArchive(rig.tree(releaseFiles))}});
         },
         u"Download kernel"_s,
         u"No suitable kernel asset found."_s,
         {}},
        {"unusable asset address",
         [](Rig &rig) {
             rig.publishBody(R"({"tag_name":"3.2.0","assets":[{"name":"kata-static-arm64.tar.xz",)"
                             R"("browser_download_url":"file:///etc/passwd"}]})");
         },
         u"Download kernel"_s,
         u"Invalid download URL for kernel asset."_s,
         {}},
        {"asset download fails",
         [](Rig &rig) {
             rig.publish({{xzName, {}}});
         },
         u"Download kernel"_s,
         {},
         u"/files/"_s + xzName},
        {"no kernels folder",
         [](Rig &rig) {
             KernelLocations locations = rig.area.locations();
             locations.kernelsFolder = QString();
             rig.area.setLocations(locations);
             rig.publish({{xzName, rig.xzArchive(rig.tree(releaseFiles))}});
         },
         u"Download kernel"_s,
         u"Kernel download directory not available."_s,
         {}},
        {"archive is not a tar.xz",
         [](Rig &rig) {
             rig.publish({{xzName, "this is not an archive"}});
         },
         u"tar extract"_s,
         failedExtraction,
         {}},
        {"zst archive is not zstd",
         [](Rig &rig) {
             rig.publish({{zstName, "this is not an archive"}});
         },
         u"tar extract"_s,
         failedExtraction,
         {}},
        {"release without a usable kernel",
         [](Rig &rig) {
             QStringList files = releaseFiles;
             files.removeAll(kernelsSubfolder + u"/vmlinux-6.1.62"_s);
             rig.publish({{xzName, rig.xzArchive(rig.tree(files))}});
         },
         u"Download kernel"_s,
         u"Kernel binary not found after extraction."_s,
         {}},
        {"member with ..",
         [](Rig &rig) {
             const QString root = rig.tree({u"/escape"_s});
             rig.publish({{xzName, rig.xzArchive(root, {u"-P"_s, u"--transform=s,^\\./,../../../,"_s})}});
         },
         u"tar extract"_s,
         failedExtraction,
         {}},
        {"absolute member in a zst archive",
         [](Rig &rig) {
             const QString root = rig.tree({u"/escape"_s});
             const QString transform = u"--transform=s,^\\./,%1/,"_s.arg(rig.work.path());
             rig.publish({{zstName, rig.zstArchive(root, {u"-P"_s, transform})}});
         },
         u"tar extract"_s,
         failedExtraction,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        c.setUp(rig);
        await(rig.area.configureKernel());
        EXPECT_EQ(rig.tool.calls(), (QStringList{statusCall, recommendedCall})); // nothing set
        EXPECT_EQ(rig.console.lastCommand(), u"container system kernel set"_s);
        EXPECT_EQ(rig.console.lastOutput(), QString());
        EXPECT_EQ(rig.console.lastRawError(), u"Kernel binary not found"_s);
        EXPECT_EQ(rig.console.lastError(), notFoundHint);
        const QList<LogEntry> log = rig.console.logEntries();
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(rig.log(log.size() - 1),
                  (QStringList{u"container system kernel set"_s, QString(), u"Kernel binary not found"_s}));
        const QStringList failure = rig.log(log.size() - 2);
        EXPECT_EQ(failure.mid(0, 2), (QStringList{c.logCommand, QString()}));
        if (!c.error.isEmpty())
            EXPECT_EQ(failure.at(2), c.error);
        else
            EXPECT_TRUE(failure.at(2).contains(c.mentions, Qt::CaseInsensitive))
                << failure.at(2).toStdString();
        EXPECT_EQ(rig.model.settings().kernelBinaryPath(), QString());
        // Nothing was unpacked outside the release folder.
        EXPECT_FALSE(QFileInfo::exists(rig.work.path() + u"/escape"_s));
        EXPECT_FALSE(QFileInfo::exists(rig.kernels() + u"/../../escape"_s));
        EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(rig.kernels() + u"/../../../escape"_s)));
    }
}

TEST(KernelDownload, CraftedArchiveIsRefusedBeforeTarRuns)
{
    Rig rig;
    const QString root = rig.tree({u"/escape"_s});
    const QString outside = rig.work.path() + u"/outside"_s;
    const QString into = outside + u"/a/b"_s;
    QDir().mkpath(into);
    const QByteArray bytes = rig.xzArchive(root, {u"-P"_s, u"--transform=s,^\\./,../../,"_s});
    const QString archive = rig.work.path() + u"/crafted.tar.xz"_s;
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_FALSE(await(rig.area.extractKernelArchive(archive, into)));
    EXPECT_FALSE(QFileInfo::exists(outside + u"/escape"_s));
    ASSERT_EQ(rig.console.logEntries().size(), 1);
    EXPECT_EQ(rig.log(0).first(), u"tar extract"_s);
    EXPECT_TRUE(rig.log(0).at(2).startsWith(u"Refused to unpack: the archive member \"../../escape\""_s))
        << rig.log(0).at(2).toStdString();
}

TEST(KernelDownload, HttpsRedirectToPlainHttpIsRefused)
{
    Rig rig;
    const QByteArray xz = rig.xzArchive(rig.tree(releaseFiles));
    rig.server.setRoute(u"/files/dl/"_s + xzName,
                        test::HttpResponse{200, xz, {}}); // where the redirect points
    test::HttpsRedirector redirector(rig.work.path(), rig.server.url(u"/files"_s));
    ASSERT_NE(redirector.port(), 0);
    const QString assetURL = u"https://127.0.0.1:%1/dl/%2"_s.arg(redirector.port()).arg(xzName);
    rig.publishBody(
        QJsonDocument(
            QJsonObject{{u"tag_name"_s, u"3.2.0"_s},
                        {u"assets"_s, QJsonArray{QJsonObject{{u"name"_s, xzName},
                                                             {u"browser_download_url"_s, assetURL}}}}})
            .toJson());
    EXPECT_EQ(await(rig.area.downloadDefaultKernel()), std::nullopt);
    EXPECT_EQ(rig.server.requestedPaths(), QStringList{releasePath});
    ASSERT_EQ(rig.console.logEntries().size(), 1);
    EXPECT_EQ(rig.log(0).mid(0, 2), (QStringList{u"Download kernel"_s, QString()}));
    // Refused for the redirect itself, not for the connection or the certificate.
    EXPECT_TRUE(rig.log(0).at(2).contains(u"redirect"_s, Qt::CaseInsensitive))
        << rig.log(0).at(2).toStdString();
    EXPECT_FALSE(QFileInfo::exists(rig.kernels() + u"/"_s + xzName));
}

TEST(KernelDownload, SymlinkMemberCannotCarryAWriteOutside)
{
    // "link" points outside, then "link/x" would be written through it. Both names pass the
    // member check; tar itself must refuse to write through the link.
    Rig rig;
    const QString outside = rig.work.path() + u"/outside"_s;
    const QString first = rig.tree({});
    const QString second = rig.tree({u"/link/x"_s});
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, first + u"/link"_s));
    const QString tar = rig.work.path() + u"/links.tar"_s;
    run(u"tar"_s, {u"-cf"_s, tar, u"-C"_s, first, u"link"_s});
    run(u"tar"_s, {u"-rf"_s, tar, u"-C"_s, second, u"link/x"_s});
    run(u"xz"_s, {u"-f"_s, tar});
    const QString into = rig.work.path() + u"/into"_s;
    QDir().mkpath(into);
    EXPECT_FALSE(await(rig.area.extractKernelArchive(tar + u".xz"_s, into)));
    EXPECT_FALSE(QFileInfo::exists(outside + u"/x"_s));
    EXPECT_TRUE(rig.log(0).at(2).startsWith(u"exitCode="_s)) << rig.log(0).at(2).toStdString();
}

namespace {

// One window's kernel area over the stand-in tool (no kernel yet), with a release server that
// must never be asked and no kernel anywhere the app looks by itself.
struct StandInRig {
    test::TempHome home;
    test::SimEnvironment sim{home};
    test::LoopbackHttpServer server;
    std::shared_ptr<test::WatchedToolRunner> tool = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    ContainerViewModel model{
        ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), releaseServer(), {}}};
    KernelArea &area = model.kernelArea();
    CommandConsole &console = model.console();

    StandInRig()
    {
        KernelLocations locations;
        locations.zstdExecutables = {u"/usr/bin/zstd"_s};
        locations.tarExecutable = u"/usr/bin/tar"_s;
        locations.kernelsFolder = home.path() + u"/app-kernels"_s;
        area.setLocations(locations);
    }
    Endpoints releaseServer() const
    {
        Endpoints endpoints;
        endpoints.scheme = u"http"_s;
        endpoints.gitHubAPIHost = server.hostAndPort();
        return endpoints;
    }
    QString toolKernel() const { return sim.appRoot() + u"/kernels/vmlinux-6.18.15-186"_s; }
    QStringList kernelSets() const { return tool->commandLines().filter(u"kernel set"_s); }
};

} // namespace

// `system start --enable-kernel-install` has installed the tool's own kernel: the app finds it
// in the tool's data folder and neither sets nor downloads one.
TEST(ToolKernel, KernelInstalledByTheStartIsFoundAndNothingIsDownloaded)
{
    StandInRig rig;
    ASSERT_TRUE(await(rig.model.serviceArea().startService()));
    ASSERT_TRUE(QFileInfo(rig.toolKernel()).isFile());
    await(rig.area.configureKernel());
    EXPECT_TRUE(rig.server.requestedPaths().isEmpty());
    EXPECT_EQ(rig.kernelSets(), QStringList());
    // The start, the status polls and the kernel's look at the status, each as today's tool takes it.
    EXPECT_EQ(rig.tool->refused(), QStringList());
    const QStringList lines = rig.tool->commandLines();
    EXPECT_EQ(lines.first(), u"system start --enable-kernel-install"_s);
    EXPECT_EQ(QSet<QString>(lines.cbegin() + 1, lines.cend()), QSet<QString>{statusCall});
    EXPECT_EQ(rig.console.lastCommand(), u"Check kernel"_s);
    EXPECT_EQ(rig.console.lastOutput(), u"Default kernel installed: "_s + rig.toolKernel());
    EXPECT_EQ(rig.console.lastError(), QString());
}

// A tool without a kernel installs its recommended one itself; the app downloads nothing, and
// the next configuration finds that kernel.
TEST(ToolKernel, RecommendedKernelTakesThePlaceOfTheDownload)
{
    StandInRig rig;
    ASSERT_EQ(await(rig.tool->run({u"system"_s, u"start"_s, u"--disable-kernel-install"_s})).exitCode, 0);
    ASSERT_FALSE(QFileInfo::exists(rig.toolKernel()));
    await(rig.area.configureKernel());
    EXPECT_TRUE(rig.server.requestedPaths().isEmpty());
    EXPECT_EQ(rig.kernelSets(), QStringList{recommendedCall});
    EXPECT_EQ(rig.tool->refused(), QStringList());
    EXPECT_TRUE(QFileInfo(rig.sim.appRoot() + u"/kernels/default.kernel-arm64"_s).isFile());
    EXPECT_EQ(rig.console.lastCommand(), u"container system kernel set --recommended"_s);
    EXPECT_EQ(rig.console.lastError(), QString());
    const QList<LogEntry> log = rig.console.logEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).command, u"container system kernel set --recommended"_s);
    EXPECT_EQ(log.at(1).command, u"container system status"_s);

    await(rig.area.configureKernel());
    EXPECT_EQ(rig.kernelSets(), QStringList{recommendedCall});
    EXPECT_EQ(rig.console.lastOutput(), u"Default kernel installed: "_s + rig.toolKernel());
}
