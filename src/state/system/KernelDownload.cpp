// The app's own download of a kata-containers kernel, for tools that cannot install one
// themselves: the release, its archive, and unpacking it safely.
#include "state/system/KernelArea.h"

#include "platform/Executables.h"
#include "registry/HttpFetch.h"
#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString extractLabel = u"tar extract"_s;
const QString decompressLabel = u"zstd decompress"_s;

// The log's error text of a tar or zstd run: its standard error, with the exit code in
// front when it failed.
QString stepError(const CLIResult &result)
{
    if (result.exitCode == 0)
        return result.stderr;
    return u"exitCode=%1\n"_s.arg(result.exitCode) + result.stderr;
}

// Removes whatever is at the path: a file, a link or a folder.
void removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

void KernelArea::recordFailedStep(const QString &step, const QString &message)
{
    // The console keeps showing the step in progress; its raw error and the log tell what failed.
    m_context.console->show({.rawError = message});
    m_context.console->log({.command = step, .rawError = message});
}

void KernelArea::recordDownloadFailure(const QString &message)
{
    recordFailedStep(downloadLabel, message);
}

QCoro::Task<std::optional<QString>> KernelArea::downloadDefaultKernel()
{
    QPointer<KernelArea> self(this);
    const std::optional<GitHubRelease> release = co_await fetchLatestRelease();
    if (!self || !release)
        co_return std::nullopt;
    const std::optional<ArchiveDownload> archive = chooseArchive(*release);
    if (!archive)
        co_return std::nullopt;
    const std::optional<QString> archivePath = co_await downloadArchive(*archive);
    if (!self || !archivePath)
        co_return std::nullopt;
    co_return co_await unpackKernel(*archivePath, release->tagName);
}

QCoro::Task<std::optional<GitHubRelease>> KernelArea::fetchLatestRelease()
{
    QPointer<KernelArea> self(this);
    QNetworkAccessManager network;
    const QNetworkRequest request =
        kernelHttpRequest(latestKernelReleaseURL(m_endpoints.scheme, m_endpoints.gitHubAPIHost));
    const HttpFetchResult answer = co_await httpGet(network, request, kernelTransferTimeout);
    if (!self)
        co_return std::nullopt;
    // An error status still brings a body; the decoding says what is wrong with it.
    if (answer.transportError) {
        recordDownloadFailure(*answer.transportError);
        co_return std::nullopt;
    }
    const ReleaseDecoding decoding = decodeGitHubRelease(answer.body);
    if (!decoding.release)
        recordDownloadFailure(decoding.error);
    co_return decoding.release;
}

std::optional<KernelArea::ArchiveDownload> KernelArea::chooseArchive(const GitHubRelease &release)
{
    const std::optional<GitHubAsset> asset = chooseKernelAsset(release.assets);
    if (!asset) {
        recordDownloadFailure(u"No suitable kernel asset found."_s);
        return std::nullopt;
    }
    if (asset->name.endsWith(u".tar.zst"_s) && !zstdExecutablePath()) {
        m_context.console->show(
            {.shownError =
                 u"zstd is required to extract the kernel. Please install it with: brew install zstd"_s});
        recordDownloadFailure(
            u"zstd not found. Install zstd (brew install zstd) or provide a .tar.xz kernel asset."_s);
        return std::nullopt;
    }
    const std::optional<QUrl> url = kernelAssetURL(asset->browserDownloadURL);
    if (!url) {
        recordDownloadFailure(u"Invalid download URL for kernel asset."_s);
        return std::nullopt;
    }
    return ArchiveDownload{asset->name, *url};
}

QCoro::Task<std::optional<QString>> KernelArea::downloadArchive(ArchiveDownload download)
{
    QPointer<KernelArea> self(this);
    // The archive arrives in a temporary file, removed unless it is moved into place.
    QTemporaryFile temporary(QDir::tempPath() + u"/moorline-kernel-XXXXXX"_s);
    if (!temporary.open()) {
        recordDownloadFailure(temporary.errorString());
        co_return std::nullopt;
    }
    QNetworkAccessManager network;
    const QNetworkRequest request = kernelHttpRequest(download.url);
    const HttpDownloadResult fetched =
        co_await httpGetToFile(network, request, temporary, maxKernelArchiveBytes, kernelTransferTimeout);
    if (!self)
        co_return std::nullopt;
    if (fetched.failure) {
        recordDownloadFailure(*fetched.failure);
        co_return std::nullopt;
    }
    const QString kernels = kernelsDirectory();
    if (kernels.isEmpty()) {
        recordDownloadFailure(u"Kernel download directory not available."_s);
        co_return std::nullopt;
    }
    const QString destination = QDir(kernels).filePath(download.name);
    removePath(destination);
    temporary.close();
    if (!temporary.rename(destination)) {
        recordDownloadFailure(temporary.errorString());
        co_return std::nullopt;
    }
    temporary.setAutoRemove(false);
    m_context.console->log({downloadLabel, u"Saved: "_s + destination, QString(), std::nullopt});
    co_return std::optional<QString>(destination);
}

QCoro::Task<std::optional<QString>> KernelArea::unpackKernel(QString archivePath, QString releaseTag)
{
    QPointer<KernelArea> self(this);
    const QString releaseFolder = QDir(kernelsDirectory()).filePath(kernelReleaseFolderName(releaseTag));
    QDir().mkpath(releaseFolder);
    const bool extracted = co_await extractKernelArchive(archivePath, releaseFolder);
    if (!self)
        co_return std::nullopt;
    if (!extracted) {
        recordFailedStep(extractLabel, u"Kernel archive extraction failed."_s);
        co_return std::nullopt;
    }
    const std::optional<QString> kernel = findKernel(releaseFolder);
    if (!kernel) {
        recordDownloadFailure(u"Kernel binary not found after extraction."_s);
        co_return std::nullopt;
    }
    m_context.settings->setKernelBinaryPath(*kernel);
    m_context.console->log({downloadLabel, u"Kernel extracted: "_s + *kernel, QString(), std::nullopt});
    co_return std::optional<QString>(*kernel);
}

QCoro::Task<bool> KernelArea::archiveIsSafe(QStringList listArguments, QString folder)
{
    QPointer<KernelArea> self(this);
    RunOptions options;
    options.keepStandardOutputBytes = true; // member names need not be valid UTF-8
    const QString tar = m_locations.tarExecutable;
    const std::optional<QProcessEnvironment> environment;
    const CLIResult listing = co_await m_context.console->runTool(tar, listArguments, environment, options);
    if (!self)
        co_return false;
    if (listing.exitCode != 0) {
        m_context.console->log({extractLabel, QString(), stepError(listing), std::nullopt});
        co_return false;
    }
    const QStringList members = QString::fromUtf8(listing.stdoutBytes).split(u'\n', Qt::SkipEmptyParts);
    if (const auto unsafe = unsafeArchiveMember(members)) {
        const QString refusal =
            u"Refused to unpack: the archive member \"%1\" would be written outside %2."_s.arg(*unsafe,
                                                                                               folder);
        m_context.console->log({extractLabel, QString(), refusal, std::nullopt});
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KernelArea::extractKernelArchive(QString archivePath, QString folder)
{
    QPointer<KernelArea> self(this);
    CommandConsole *console = m_context.console;
    const QString tar = m_locations.tarExecutable;
    // Named here: temporaries inside a co_await expression are not safe with g++ 12.
    const std::optional<QProcessEnvironment> environment;
    const RunOptions options;
    if (archivePath.endsWith(u".tar.xz"_s)) {
        const QStringList listArguments{u"-tJf"_s, archivePath};
        const bool safe = co_await archiveIsSafe(listArguments, folder);
        if (!self || !safe)
            co_return false;
        const QStringList arguments{u"-xJf"_s, archivePath, u"-C"_s, folder};
        const CLIResult result = co_await console->runTool(tar, arguments, environment, options);
        if (!self)
            co_return false;
        console->log({extractLabel, result.stdout, stepError(result), std::nullopt});
        co_return result.exitCode == 0;
    }
    const std::optional<QString> zstd = zstdExecutablePath();
    if (!archivePath.endsWith(u".tar.zst"_s) || !zstd)
        co_return false;
    const QString kernelTar = QDir(folder).filePath(u"kernel.tar"_s);
    removePath(kernelTar);
    const QStringList decompressArguments{u"-d"_s, u"-f"_s, u"-o"_s, kernelTar, archivePath};
    const CLIResult decompressed =
        co_await console->runTool(*zstd, decompressArguments, environment, options);
    if (!self)
        co_return false;
    console->log({decompressLabel, decompressed.stdout, stepError(decompressed), std::nullopt});
    if (decompressed.exitCode != 0)
        co_return false;
    const QStringList listArguments{u"-tf"_s, kernelTar};
    const bool safe = co_await archiveIsSafe(listArguments, folder);
    if (!self || !safe)
        co_return false;
    const QStringList arguments{u"-xf"_s, kernelTar, u"-C"_s, folder};
    const CLIResult result = co_await console->runTool(tar, arguments, environment, options);
    if (!self)
        co_return false;
    console->log({extractLabel, result.stdout, stepError(result), std::nullopt});
    co_return result.exitCode == 0;
}

} // namespace moorline
