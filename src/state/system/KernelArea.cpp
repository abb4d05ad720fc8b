#include "state/system/KernelArea.h"

#include "platform/Executables.h"
#include "platform/Folders.h"
#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>

#include <qcoronetworkreply.h>
#include <qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString downloadLabel = u"Download kernel"_s;
const QString extractLabel = u"tar extract"_s;
const QString decompressLabel = u"zstd decompress"_s;

// Errors that carry an HTTP status: the body still arrived and is read as it is.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// The log's error text of a tar or zstd run: its standard error, with the exit code in
// front when it failed.
QString stepError(const CLIResult &result)
{
    if (result.exitCode == 0)
        return result.stderr;
    return u"exitCode=%1\n"_s.arg(result.exitCode) + result.stderr;
}

// Copies what arrives into the file as it arrives; a failed write is remembered.
void streamInto(QNetworkReply *reply, QFile *file, bool *writeFailed)
{
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file, writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!*writeFailed && file->write(chunk) != chunk.size())
            *writeFailed = true;
    });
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

KernelArea::KernelArea(AreaContext context, Endpoints endpoints, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_endpoints(std::move(endpoints))
{
}

std::optional<QString> KernelArea::zstdExecutablePath() const
{
    return firstExecutableFile(m_locations.zstdExecutables);
}

QString KernelArea::kernelsDirectory() const
{
    QString folder;
    if (m_locations.kernelsFolder) {
        folder = *m_locations.kernelsFolder;
    } else {
        const QString data = moorlineDataDirectory();
        if (!data.isEmpty())
            folder = data + u"/kernels"_s;
    }
    if (!folder.isEmpty())
        QDir().mkpath(folder); // a failure shows later, when something is written there
    return folder;
}

std::optional<QString> KernelArea::configuredKernelPath() const
{
    const QString stored = m_context.settings->kernelBinaryPath();
    if (stored.isEmpty() || !QFileInfo::exists(stored) || containsExcludedKernelWord(stored))
        return std::nullopt;
    return stored;
}

std::optional<QString> KernelArea::findInstalledKernel() const
{
    const QString kernels = kernelsDirectory();
    QStringList candidates;
    if (!kernels.isEmpty()) {
        const QStringList names = QDir(kernels).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString &name : names) {
            if (name.toLower().startsWith(u"vmlinux"_s) && !containsExcludedKernelWord(name))
                candidates.append(QDir(kernels).filePath(name));
        }
    }
    candidates += m_locations.kernelFiles;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate) && !containsExcludedKernelWord(QFileInfo(candidate).fileName()))
            return candidate;
    }
    QStringList folders;
    if (!kernels.isEmpty())
        folders.append(kernels);
    folders += m_locations.kernelFolders;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        if (auto found = findFirstKernel(folder))
            return found;
    }
    return std::nullopt;
}

std::optional<GitHubAsset> KernelArea::chooseKernelAsset(const QList<GitHubAsset> &assets) const
{
    return moorline::chooseKernelAsset(assets, zstdExecutablePath().has_value());
}

QCoro::Task<> KernelArea::configureKernel()
{
    QPointer<KernelArea> self(this);
    std::optional<QString> found = configuredKernelPath();
    if (!found)
        found = findInstalledKernel();
    if (found) {
        const std::optional<QString> path = settableKernelPath(*found);
        if (path) {
            co_await setKernel(*path);
            co_return;
        }
    }
    // Shown while the download runs.
    m_context.console->showProgress(downloadLabel, u"Downloading default kernel..."_s);
    const std::optional<QString> downloaded = co_await downloadDefaultKernel();
    if (!self)
        co_return;
    if (downloaded) {
        const std::optional<QString> path = settableKernelPath(*downloaded);
        if (path) {
            co_await setKernel(*path);
            co_return;
        }
    }
    m_context.console->recordRun(u"container system kernel set"_s, QString(), u"Kernel binary not found"_s,
                                 u"Kernel binary not found. "_s + manualHint);
}

QCoro::Task<> KernelArea::setKernel(QString path)
{
    QPointer<KernelArea> self(this);
    const auto runner = m_context.runner;
    m_context.settings->setKernelBinaryPath(path);
    const QStringList setArguments{u"system"_s, u"kernel"_s, u"set"_s, u"--binary"_s, path};
    const CLIResult result = co_await runner->run(setArguments);
    if (!self)
        co_return;
    const QString lowered = result.stderr.toLower();
    const bool accepted =
        result.exitCode == 0 || lowered.contains(u"file exists"_s) || lowered.contains(u"code=516"_s);
    const QString friendly = accepted ? QString()
                                      : u"Kernel could not be configured automatically. "_s + manualHint +
                                            u"\n\nRaw: "_s + result.stderr;
    m_context.console->recordRun(u"container system kernel set --binary "_s + path, result.stdout,
                                 result.stderr, friendly);
    const QStringList statusArguments{u"system"_s, u"status"_s};
    const CLIResult status = co_await runner->run(statusArguments);
    if (self)
        m_context.console->appendLogEntry(u"container system status"_s, status.stdout, status.stderr);
}

void KernelArea::recordDownloadFailure(const QString &message)
{
    m_context.console->recordRawError(downloadLabel, message);
}

QCoro::Task<std::optional<QString>> KernelArea::downloadDefaultKernel()
{
    QPointer<KernelArea> self(this);
    QNetworkAccessManager network;
    const QNetworkRequest releaseRequest =
        kernelHttpRequest(latestKernelReleaseURL(m_endpoints.scheme, m_endpoints.gitHubAPIHost));
    const std::unique_ptr<QNetworkReply> releaseReply(network.get(releaseRequest));
    QNetworkReply *releaseReplyPointer = releaseReply.get();
    co_await releaseReplyPointer;
    // Resumed inside the reply's finished signal: let it return before the reply or the
    // access manager can be deleted.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return std::nullopt;
    if (releaseReply->error() != QNetworkReply::NoError && !isHttpStatusError(releaseReply->error())) {
        recordDownloadFailure(releaseReply->errorString());
        co_return std::nullopt;
    }
    const ReleaseDecoding decoding = decodeGitHubRelease(releaseReply->readAll());
    if (!decoding.release) {
        recordDownloadFailure(decoding.error);
        co_return std::nullopt;
    }
    const GitHubRelease release = *decoding.release;
    const std::optional<GitHubAsset> asset = chooseKernelAsset(release.assets);
    if (!asset) {
        recordDownloadFailure(u"No suitable kernel asset found."_s);
        co_return std::nullopt;
    }
    if (asset->name.endsWith(u".tar.zst"_s) && !zstdExecutablePath()) {
        m_context.console->showError(
            u"zstd is required to extract the kernel. Please install it with: brew install zstd"_s);
        recordDownloadFailure(
            u"zstd not found. Install zstd (brew install zstd) or provide a .tar.xz kernel asset."_s);
        co_return std::nullopt;
    }
    const std::optional<QUrl> assetURL = kernelAssetURL(asset->browserDownloadURL);
    if (!assetURL) {
        recordDownloadFailure(u"Invalid download URL for kernel asset."_s);
        co_return std::nullopt;
    }

    // The archive arrives in a temporary file, removed unless it is moved into place.
    QTemporaryFile temporary(QDir::tempPath() + u"/moorline-kernel-XXXXXX"_s);
    if (!temporary.open()) {
        recordDownloadFailure(temporary.errorString());
        co_return std::nullopt;
    }
    bool writeFailed = false;
    const QNetworkRequest assetRequest = kernelHttpRequest(*assetURL);
    const std::unique_ptr<QNetworkReply> assetReply(network.get(assetRequest));
    streamInto(assetReply.get(), &temporary, &writeFailed);
    QNetworkReply *assetReplyPointer = assetReply.get();
    co_await assetReplyPointer;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // (see above)
    if (!self)
        co_return std::nullopt;
    if (assetReply->error() != QNetworkReply::NoError) {
        recordDownloadFailure(assetReply->errorString());
        co_return std::nullopt;
    }
    const QByteArray rest = assetReply->readAll();
    if (writeFailed || temporary.write(rest) != rest.size() || !temporary.flush()) {
        recordDownloadFailure(temporary.errorString());
        co_return std::nullopt;
    }

    const QString kernels = kernelsDirectory();
    if (kernels.isEmpty()) {
        recordDownloadFailure(u"Kernel download directory not available."_s);
        co_return std::nullopt;
    }
    const QString destination = QDir(kernels).filePath(asset->name);
    removePath(destination);
    temporary.close();
    if (!temporary.rename(destination)) {
        recordDownloadFailure(temporary.errorString());
        co_return std::nullopt;
    }
    temporary.setAutoRemove(false);
    m_context.console->appendLogEntry(downloadLabel, u"Saved: "_s + destination, QString());

    const QString releaseFolder = QDir(kernels).filePath(kernelReleaseFolderName(release.tagName));
    QDir().mkpath(releaseFolder);
    const bool extracted = co_await extractKernelArchive(destination, releaseFolder);
    if (!self)
        co_return std::nullopt;
    if (!extracted) {
        m_context.console->recordRawError(extractLabel, u"Kernel archive extraction failed."_s);
        co_return std::nullopt;
    }
    const std::optional<QString> kernel = findKernel(releaseFolder);
    if (!kernel) {
        recordDownloadFailure(u"Kernel binary not found after extraction."_s);
        co_return std::nullopt;
    }
    m_context.settings->setKernelBinaryPath(*kernel);
    m_context.console->appendLogEntry(downloadLabel, u"Kernel extracted: "_s + *kernel, QString());
    co_return std::optional<QString>(*kernel);
}

QCoro::Task<bool> KernelArea::archiveIsSafe(QStringList listArguments, QString folder)
{
    QPointer<KernelArea> self(this);
    RunOptions options;
    options.keepStandardOutputBytes = true; // member names need not be valid UTF-8
    const QString tar = m_locations.tarExecutable;
    const QString label = u"tar list"_s;
    const std::optional<QProcessEnvironment> environment;
    const CLIResult listing =
        co_await m_context.console->runTool(tar, listArguments, label, environment, options);
    if (!self)
        co_return false;
    if (listing.exitCode != 0) {
        m_context.console->appendLogEntry(extractLabel, QString(), stepError(listing));
        co_return false;
    }
    const QStringList members = QString::fromUtf8(listing.stdoutBytes).split(u'\n', Qt::SkipEmptyParts);
    if (const auto unsafe = unsafeArchiveMember(members)) {
        m_context.console->appendLogEntry(
            extractLabel, QString(),
            u"Refused to unpack: the archive member \"%1\" would be written outside %2."_s.arg(*unsafe,
                                                                                               folder));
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
        const CLIResult result =
            co_await console->runTool(tar, arguments, extractLabel, environment, options);
        if (!self)
            co_return false;
        console->appendLogEntry(extractLabel, result.stdout, stepError(result));
        co_return result.exitCode == 0;
    }
    const std::optional<QString> zstd = zstdExecutablePath();
    if (!archivePath.endsWith(u".tar.zst"_s) || !zstd)
        co_return false;
    const QString kernelTar = QDir(folder).filePath(u"kernel.tar"_s);
    removePath(kernelTar);
    const QStringList decompressArguments{u"-d"_s, u"-f"_s, u"-o"_s, kernelTar, archivePath};
    const CLIResult decompressed =
        co_await console->runTool(*zstd, decompressArguments, decompressLabel, environment, options);
    if (!self)
        co_return false;
    console->appendLogEntry(decompressLabel, decompressed.stdout, stepError(decompressed));
    if (decompressed.exitCode != 0)
        co_return false;
    const QStringList listArguments{u"-tf"_s, kernelTar};
    const bool safe = co_await archiveIsSafe(listArguments, folder);
    if (!self || !safe)
        co_return false;
    const QStringList arguments{u"-xf"_s, kernelTar, u"-C"_s, folder};
    const CLIResult result = co_await console->runTool(tar, arguments, extractLabel, environment, options);
    if (!self)
        co_return false;
    console->appendLogEntry(extractLabel, result.stdout, stepError(result));
    co_return result.exitCode == 0;
}

} // namespace moorline
