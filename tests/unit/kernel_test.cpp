// Kernel provisioning without real tools: asset choice, release decoding, archive member
// checks, the kernel searches, and configuration over the recording fake tool.
#include "state/system/KernelArea.h"
#include "state/system/KernelRelease.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

const QString notFoundHint =
    u"Kernel binary not found. Please run in Terminal: container system kernel set --binary /path/to/vmlinux"_s;

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("kernel");
}

GitHubAsset asset(const QString &name)
{
    return GitHubAsset{name, u"https://example.invalid/"_s + name};
}

} // namespace

TEST(KernelAssetChoice, PicksByEndingWordsAndZstd)
{
    const QString xz = u"kata-static-3.2.0-arm64.tar.xz"_s;
    const QString zst = u"kata-static-3.2.0-arm64.tar.zst"_s;
    struct Case {
        const char *what;
        QStringList names;
        bool zstd;
        std::optional<QString> chosen;
    };
    const QList<Case> cases = {
        {"xz preferred even with zstd", {zst, xz}, true, xz},
        {"xz without zstd", {zst, xz}, false, xz},
        {"zst only with zstd", {u"kata-static-3.2.0-amd64.tar.xz"_s, zst}, true, zst},
        {"zst only without zstd", {zst}, false, std::nullopt},
        {"other ending only with zstd",
         {u"kata-static-3.2.0-arm64.tar.gz"_s},
         true,
         u"kata-static-3.2.0-arm64.tar.gz"_s},
        {"other ending without zstd", {u"kata-static-3.2.0-arm64.tar.gz"_s}, false, std::nullopt},
        {"ending is case-sensitive", {u"KATA-STATIC-ARM64.TAR.XZ"_s, zst}, true, zst},
        {"words are not", {u"Kata-Static-ARM64.tar.xz"_s}, false, u"Kata-Static-ARM64.tar.xz"_s},
        {"excluded words",
         {u"kata-static-nvidia-arm64.tar.xz"_s, u"kata-static-arm64-Experimental.tar.xz"_s,
          u"kata-static-dragonball-arm64.tar.xz"_s},
         true,
         std::nullopt},
        {"needs arm64 and kata-static",
         {u"kata-static-amd64.tar.xz"_s, u"kata-arm64.tar.xz"_s},
         true,
         std::nullopt},
        {"no path in the name", {u"../kata-static-arm64.tar.xz"_s, zst}, true, zst},
        {"no backslash in the name", {u"sub\\kata-static-arm64.tar.xz"_s, zst}, true, zst},
        {"no assets", {}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        QList<GitHubAsset> assets;
        for (const QString &name : c.names)
            assets.append(asset(name));
        const auto chosen = chooseKernelAsset(assets, c.zstd);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->name) : std::nullopt, c.chosen) << c.what;
    }
}

TEST(KernelReleaseDecoding, RequiresEveryMember)
{
    const auto good = decodeGitHubRelease(
        R"({"tag_name":"3.2.0","assets":[{"name":"a.tar.xz","browser_download_url":"https://x/a","size":1}],"x":1})");
    ASSERT_TRUE(good.release) << good.error.toStdString();
    EXPECT_EQ(*good.release, (GitHubRelease{u"3.2.0"_s, {GitHubAsset{u"a.tar.xz"_s, u"https://x/a"_s}}}));

    struct Case {
        QByteArray body;
        QString mentions;
    };
    const QList<Case> cases = {
        {R"({"assets":[]})", u"tag_name"_s},
        {R"({"tag_name":1,"assets":[]})", u"tag_name"_s},
        {R"({"tag_name":"t"})", u"assets"_s},
        {R"({"tag_name":"t","assets":[{"browser_download_url":"u"}]})", u"\"name\""_s},
        {R"({"tag_name":"t","assets":[{"name":"n"}]})", u"browser_download_url"_s},
        {R"({"message":"API rate limit exceeded"})", u"tag_name"_s},
        {R"([1,2])", u"not a JSON object"_s},
        {"not found", u"not valid JSON"_s},
        {"", u"not valid JSON"_s},
    };
    for (const Case &c : cases) {
        const auto decoded = decodeGitHubRelease(c.body);
        EXPECT_FALSE(decoded.release) << c.body.toStdString();
        EXPECT_TRUE(decoded.error.contains(c.mentions)) << decoded.error.toStdString();
    }
}

TEST(KernelArchiveMembers, AbsoluteAndParentMembersAreUnsafe)
{
    const QList<std::pair<QStringList, std::optional<QString>>> cases = {
        {{u"./opt/kata/vmlinux"_s, u"opt/"_s, u"a..b/..c"_s}, std::nullopt},
        {{u"opt/x"_s, u"../x"_s}, u"../x"_s},
        {{u"opt/../../x"_s}, u"opt/../../x"_s},
        {{u"opt/.."_s}, u"opt/.."_s},
        {{u"/etc/x"_s}, u"/etc/x"_s},
        {{u"\\x"_s}, u"\\x"_s},
        {{}, std::nullopt},
    };
    for (const auto &[members, unsafe] : cases)
        EXPECT_EQ(unsafeArchiveMember(members), unsafe) << members.join(u' ').toStdString();
}

TEST(KernelRequests, AddressesAndRedirectPolicy)
{
    EXPECT_EQ(latestKernelReleaseURL(u"http"_s, u"127.0.0.1:8080"_s).toString(),
              u"http://127.0.0.1:8080/repos/kata-containers/kata-containers/releases/latest"_s);
    EXPECT_EQ(latestKernelReleaseURL(u"https"_s, u"api.github.com"_s).toString(),
              u"https://api.github.com/repos/kata-containers/kata-containers/releases/latest"_s);
    // Redirects are followed, but never from https to plain http.
    const QNetworkRequest request = kernelHttpRequest(QUrl(u"https://example.invalid/a.tar.xz"_s));
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::NoLessSafeRedirectPolicy));
    for (const QString &bad : {u""_s, u"not a url"_s, u"http://exa mple.com/a"_s, u"file:///etc/passwd"_s,
                               u"ftp://example.com/a"_s, u"/relative/a.tar.xz"_s})
        EXPECT_FALSE(kernelAssetURL(bad)) << bad.toStdString();
    EXPECT_TRUE(kernelAssetURL(u"https://github.com/k/releases/download/3.2.0/a.tar.xz"_s));
    EXPECT_EQ(kernelReleaseFolderName(u"3.2.0"_s), u"kata_3.2.0"_s);
    EXPECT_EQ(kernelReleaseFolderName(u"../../x"_s), u"kata_.._.._x"_s);
}

TEST(KernelSearch, UnpackedReleaseSkipsExcludedEntriesAndWhatIsBelowThem)
{
    QTemporaryDir dir;
    const QString kernels = dir.path() + u"/opt/kata/share/kata-containers"_s;
    touch(kernels + u"/vmlinuz-6.1"_s);
    touch(kernels + u"/vmlinux-nvidia-gpu-6.1"_s);
    touch(kernels + u"/VMLINUX-Dragonball-6.1"_s);
    touch(kernels + u"/experimental/vmlinux"_s);
    touch(kernels + u"/config-6.1"_s);
    EXPECT_EQ(findKernel(dir.path()), std::nullopt);
    EXPECT_EQ(findFirstKernel(dir.path()), std::nullopt);
    touch(kernels + u"/vmlinux-6.1.62"_s);
    EXPECT_EQ(findKernel(dir.path()), kernels + u"/vmlinux-6.1.62"_s);
    EXPECT_EQ(findFirstKernel(dir.path()), kernels + u"/vmlinux-6.1.62"_s);
    // With two kernels the whole-release search keeps the last one met, the install search the first.
    touch(kernels + u"/vmlinux.container"_s);
    const auto last = findKernel(dir.path());
    const auto first = findFirstKernel(dir.path());
    ASSERT_TRUE(last && first);
    EXPECT_NE(*last, *first);
}

TEST(ToolDefaultKernel, TheDefaultLinkOfAnArchitectureLeadsToAFile)
{
    QTemporaryDir root;
    const QString kernels = root.path() + u"/kernels"_s;
    EXPECT_EQ(toolDefaultKernel(root.path()), std::nullopt); // no kernels folder
    EXPECT_EQ(toolDefaultKernel(QString()), std::nullopt);
    touch(kernels + u"/vmlinux-6.18"_s);
    EXPECT_EQ(toolDefaultKernel(root.path()), std::nullopt); // a kernel, but none made the default
    ASSERT_TRUE(QFile::link(u"gone"_s, kernels + u"/default.kernel-arm64"_s));
    EXPECT_EQ(toolDefaultKernel(root.path()), std::nullopt); // a link to nothing
    QDir().mkpath(kernels + u"/default.kernel-amd64"_s);
    EXPECT_EQ(toolDefaultKernel(root.path()), std::nullopt); // a folder
    QDir(kernels + u"/default.kernel-amd64"_s).removeRecursively();
    ASSERT_TRUE(QFile::link(u"vmlinux-6.18"_s, kernels + u"/default.kernel-amd64"_s));
    EXPECT_EQ(toolDefaultKernel(root.path() + u"/"_s), kernels + u"/vmlinux-6.18"_s);
    QFile::remove(kernels + u"/default.kernel-arm64"_s);
    touch(kernels + u"/vmlinux-arm"_s);
    ASSERT_TRUE(QFile::link(u"vmlinux-arm"_s, kernels + u"/default.kernel-arm64"_s));
    EXPECT_EQ(toolDefaultKernel(root.path()), kernels + u"/vmlinux-arm"_s); // arm64 first
    // The name is the tool's own: another spelling is not its default.
    QFile::remove(kernels + u"/default.kernel-arm64"_s);
    QFile::remove(kernels + u"/default.kernel-amd64"_s);
    ASSERT_TRUE(QFile::link(u"vmlinux-arm"_s, kernels + u"/Default.Kernel-ARM64"_s));
    EXPECT_EQ(toolDefaultKernel(root.path()), std::nullopt);
}

namespace {

// The kernel area of a view model over the fake tool, with every search location in a
// temporary folder.
class KernelAreaTest : public test::ModelOverFakeTool {
  protected:
    KernelAreaTest()
    {
        KernelLocations locations;
        locations.kernelFiles = {root() + u"/fixed1/vmlinux"_s, root() + u"/fixed2/vmlinux"_s};
        locations.kernelFolders = {root() + u"/folder1"_s, root() + u"/folder2"_s};
        locations.tarExecutable = u"/usr/bin/tar"_s;
        area.setLocations(locations);
        // No release server: any download fails at once.
        Endpoints endpoints;
        endpoints.scheme = u"http"_s;
        endpoints.gitHubAPIHost = server.hostAndPort();
        area.setEndpoints(endpoints);
    }
    QString root() const { return scratch.path(); }
    QStringList logCommands() const
    {
        QStringList commands;
        for (const LogEntry &entry : console.logEntries())
            commands.append(entry.command);
        return commands;
    }

    QTemporaryDir scratch;
    test::LoopbackHttpServer server;
    KernelArea &area = model.kernelArea();
};

} // namespace

TEST_F(KernelAreaTest, StoredPathIsUsedOnlyWhenItExistsAndIsNotExcluded)
{
    touch(root() + u"/ok/vmlinux-6.1"_s);
    touch(root() + u"/NVIDIA-kernels/vmlinux"_s);
    touch(root() + u"/vmlinux-Experimental"_s);
    const QList<std::pair<QString, bool>> cases = {
        {QString(), false},
        {root() + u"/gone/vmlinux"_s, false},
        {root() + u"/NVIDIA-kernels/vmlinux"_s, false},
        {root() + u"/vmlinux-Experimental"_s, false},
        {root() + u"/ok/vmlinux-6.1"_s, true},
    };
    for (const auto &[stored, usable] : cases) {
        model.settings().setKernelBinaryPath(stored);
        EXPECT_EQ(area.configuredKernelPath(), usable ? std::optional<QString>(stored) : std::nullopt)
            << stored.toStdString();
    }
}

TEST_F(KernelAreaTest, InstalledKernelSearchOrder)
{
    EXPECT_EQ(area.findInstalledKernel(), std::nullopt);
    touch(root() + u"/folder2/deep/er/vmlinux-6.1"_s);
    touch(root() + u"/folder1/nvidia/vmlinux"_s);
    EXPECT_EQ(area.findInstalledKernel(), root() + u"/folder2/deep/er/vmlinux-6.1"_s);
    touch(root() + u"/folder1/a/vmlinux"_s);
    EXPECT_EQ(area.findInstalledKernel(), root() + u"/folder1/a/vmlinux"_s);
    const QString kernels = area.kernelsDirectory();
    EXPECT_TRUE(kernels.startsWith(home.dataHome() + u"/Moorline/kernels"_s)) << kernels.toStdString();
    touch(kernels + u"/kata_3.2.0/opt/vmlinux-6.2"_s);
    EXPECT_EQ(area.findInstalledKernel(), kernels + u"/kata_3.2.0/opt/vmlinux-6.2"_s);
    touch(root() + u"/fixed2/vmlinux"_s);
    EXPECT_EQ(area.findInstalledKernel(), root() + u"/fixed2/vmlinux"_s);
    touch(kernels + u"/vmlinux-nvidia"_s);
    touch(kernels + u"/vmlinux-6.0"_s);
    EXPECT_EQ(area.findInstalledKernel(), kernels + u"/vmlinux-6.0"_s);
}

TEST_F(KernelAreaTest, KernelSetOutcomes)
{
    const QString path = root() + u"/k/vmlinux"_s;
    touch(path);
    const QString failed =
        u"Kernel could not be configured automatically. Please run in Terminal: container system "
        u"kernel set --binary /path/to/vmlinux\n\nRaw: "_s;
    struct Case {
        int exitCode;
        QByteArray stderrText;
        QString lastError;
    };
    const QList<Case> cases = {
        {0, "", QString()},
        {0, "warning: slow\n", QString()},
        {1, "Error: File Exists\n", QString()},
        {1, "Error: internalError: \"failed\" (cause: \"CODE=516 something\")\n", QString()},
        {1, "Error: permission denied\n", failed + u"Error: permission denied\n"_s},
        {-1, "", failed},
    };
    for (const Case &c : cases) {
        model.settings().setKernelBinaryPath(path);
        tool->setTable({{u"system kernel set*"_s, {{c.exitCode, "set\n", c.stderrText}}},
                        {u"system status*"_s, {{0, "apiserver is running\n", "note\n"}}}});
        const qsizetype before = console.logEntries().size();
        await(area.configureKernel());
        EXPECT_EQ(console.lastCommand(), u"container system kernel set --binary "_s + path);
        EXPECT_EQ(console.lastOutput(), u"set\n"_s);
        EXPECT_EQ(console.lastRawError(), QString::fromUtf8(c.stderrText));
        EXPECT_EQ(console.lastError(), c.lastError) << c.stderrText.toStdString();
        const QList<LogEntry> log = console.logEntries().mid(before);
        ASSERT_EQ(log.size(), 2);
        EXPECT_EQ(log[0].command, u"container system kernel set --binary "_s + path);
        EXPECT_EQ(log[0].error, QString::fromUtf8(c.stderrText));
        EXPECT_EQ((QStringList{log[1].command, log[1].output, log[1].error}),
                  (QStringList{u"container system status"_s, u"apiserver is running\n"_s, u"note\n"_s}));
    }
    EXPECT_EQ(tool->calls().mid(0, 3),
              (QStringList{u"system status --format json"_s, u"system kernel set --binary "_s + path,
                           u"system status --format json"_s}));
    EXPECT_TRUE(server.requestedPaths().isEmpty());
}

TEST_F(KernelAreaTest, VmlinuzIsReplacedByVmlinuxBesideIt)
{
    touch(root() + u"/k/vmlinuz-6.1"_s);
    touch(root() + u"/k/vmlinux"_s);
    model.settings().setKernelBinaryPath(root() + u"/k/vmlinuz-6.1"_s);
    await(area.configureKernel());
    EXPECT_EQ(tool->calls(), (QStringList{u"system status --format json"_s,
                                          u"system kernel set --binary "_s + root() + u"/k/vmlinux"_s,
                                          u"system status --format json"_s}));
    EXPECT_EQ(model.settings().kernelBinaryPath(), root() + u"/k/vmlinux"_s);
}

TEST_F(KernelAreaTest, VmlinuzAloneStartsTheDownloadAndAFailedDownloadEndsInNotFound)
{
    touch(root() + u"/k/VMLINUZ-6.1"_s);
    model.settings().setKernelBinaryPath(root() + u"/k/VMLINUZ-6.1"_s);
    // An older tool: it cannot install a kernel itself.
    tool->setTable(
        {{u"system kernel set --recommended"_s, {{64, {}, "Error: Unknown option '--recommended'\n"}}}});
    await(area.configureKernel());
    EXPECT_EQ(server.requestedPaths(),
              QStringList{u"/repos/kata-containers/kata-containers/releases/latest"_s});
    EXPECT_EQ(tool->calls(),
              (QStringList{u"system status --format json"_s, u"system kernel set --recommended"_s}));
    EXPECT_EQ(console.lastCommand(), u"container system kernel set"_s);
    EXPECT_EQ(console.lastOutput(), QString());
    EXPECT_EQ(console.lastRawError(), u"Kernel binary not found"_s);
    EXPECT_EQ(console.lastError(), notFoundHint);
    const QList<LogEntry> log = console.logEntries();
    // "Downloading default kernel..." is shown while it runs, but not logged.
    ASSERT_EQ(log.size(), 2);
    // The server's 404 page is read as the release and fails to decode.
    EXPECT_EQ(log[0].command, u"Download kernel"_s);
    EXPECT_TRUE(log[0].error.contains(u"not valid JSON"_s)) << log[0].error.toStdString();
    EXPECT_EQ((QStringList{log[1].command, log[1].output, log[1].error}),
              (QStringList{u"container system kernel set"_s, QString(), u"Kernel binary not found"_s}));
    EXPECT_EQ(model.settings().kernelBinaryPath(), root() + u"/k/VMLINUZ-6.1"_s);
}

// The tool's recommended kernel could not be installed: the failure says how to do it by hand,
// and the app does not download one instead (only a tool without the option gets that).
TEST_F(KernelAreaTest, RecommendedKernelThatFailsIsReportedWithoutADownload)
{
    tool->setTable(
        {{u"system kernel set --recommended"_s,
          {{1, {}, "Error: kernel archive digest mismatch: expected sha256:aa, got sha256:bb\n"}}}});
    await(area.configureKernel());
    EXPECT_TRUE(server.requestedPaths().isEmpty());
    EXPECT_EQ(console.lastCommand(), u"container system kernel set --recommended"_s);
    EXPECT_EQ(
        console.lastError(),
        u"Kernel could not be configured automatically. Please run in Terminal: container system kernel "
        u"set --recommended\n\nRaw: Error: kernel archive digest mismatch: expected sha256:aa, got "
        u"sha256:bb\n"_s);
    EXPECT_EQ(logCommands(),
              (QStringList{u"container system kernel set --recommended"_s, u"container system status"_s}));
}

TEST_F(KernelAreaTest, NoArchiveOfAnotherKindIsUnpacked)
{
    for (const QString &name : {u"a.tar.gz"_s, u"a.tar.zst"_s, u"a.zip"_s}) {
        touch(root() + u"/"_s + name);
        EXPECT_FALSE(await(area.extractKernelArchive(root() + u"/"_s + name, root() + u"/out"_s)));
    }
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_TRUE(console.logEntries().isEmpty());
}
