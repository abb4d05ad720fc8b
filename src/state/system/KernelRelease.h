#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace moorline {

// One downloadable file of a release.
struct GitHubAsset {
    QString name;
    QString browserDownloadURL; // "browser_download_url"

    friend bool operator==(const GitHubAsset &, const GitHubAsset &) = default;
};

// The release metadata the kernel download needs.
struct GitHubRelease {
    QString tagName; // "tag_name"
    QList<GitHubAsset> assets;

    friend bool operator==(const GitHubRelease &, const GitHubRelease &) = default;
};

// A decoded release, or the reason the body could not be decoded.
struct ReleaseDecoding {
    std::optional<GitHubRelease> release;
    QString error;
};

// Where kernels and tools are looked for. Tests replace any of these lists.
struct KernelLocations {
    QStringList zstdExecutables;
    QStringList kernelFiles;
    QStringList kernelFolders;
    QString tarExecutable;
    // The kernels folder; when set it replaces the one in the application-data folder
    // (an empty text makes it unavailable).
    std::optional<QString> kernelsFolder;

    // The install locations of the tool and its kernels, plus where Linux puts zstd.
    static KernelLocations standard();
};

// Words that mark kernels that are never used ("experimental", "dragonball", "nvidia").
const QStringList &excludedKernelWords();
// Whether the text, lowercased, holds one of the excluded words.
bool containsExcludedKernelWord(const QString &text);

// Decodes the release JSON; tag_name, assets and each asset's name and
// browser_download_url are required.
ReleaseDecoding decodeGitHubRelease(const QByteArray &body);

// The archive to download among the arm64 kata-static assets without an excluded word
// (and with a plain file name): the first ".tar.xz"; with zstd at hand the first
// ".tar.zst", else the first candidate of any ending; none otherwise.
std::optional<GitHubAsset> chooseKernelAsset(const QList<GitHubAsset> &assets, bool zstdAvailable);

// Whether the text names a file directly inside a folder (no separator, not "." or "..").
bool isPlainFileName(const QString &name);
// The folder a release is unpacked into: "kata_" and the tag, separators replaced by '_'.
QString kernelReleaseFolderName(const QString &tagName);

// The first archive member that would land outside the folder it is unpacked into
// (an absolute name or a ".." component); none when every member stays inside.
std::optional<QString> unsafeArchiveMember(const QStringList &members);

// The address of the latest kata-containers release on the API host ("host" or "host:port").
QUrl latestKernelReleaseURL(const QString &scheme, const QString &apiHost);
// The asset's download address; none when it is no absolute http(s) address.
std::optional<QUrl> kernelAssetURL(const QString &text);
// A plain GET that follows redirects but never from https to plain http.
QNetworkRequest kernelHttpRequest(const QUrl &url);
// The kernel's requests give up on a transfer that stalls this long.
inline constexpr std::chrono::milliseconds kernelTransferTimeout{60000};
// Far above the size of a kata-containers release archive; a larger body is refused as it arrives.
inline constexpr qint64 maxKernelArchiveBytes = qint64(4) * 1024 * 1024 * 1024;

// The path to hand to the tool: a "vmlinuz" file is replaced by "vmlinux" beside it; none
// when that does not exist.
std::optional<QString> settableKernelPath(const QString &path);

// The last entry below the folder (walked recursively, entries with an excluded word and
// everything below them skipped) whose name begins with "vmlinux"; none when there is none.
std::optional<QString> findKernel(const QString &folder);
// The first such entry instead of the last.
std::optional<QString> findFirstKernel(const QString &folder);

// The kernel file the tool uses by default: what the "default.kernel-arm64" (or "-amd64") link
// in the "kernels" folder of its data folder leads to; none when there is no such file.
std::optional<QString> toolDefaultKernel(const QString &appRoot);

} // namespace moorline
