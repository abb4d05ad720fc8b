#pragma once

#include "cli/CLIResult.h"
#include "endpoints/Endpoints.h"
#include "state/system/KernelRelease.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

namespace moorline {

// Provisioning of the Linux kernel the container tool needs: nothing when the tool has its own
// default kernel; else the stored choice or a search of the known install locations, handed to
// "container system kernel set --binary"; else the tool's own "system kernel set --recommended";
// and for a tool without that option a download of the latest kata-containers release,
// unpacked with tar (and zstd) and handed to "container system kernel set --binary".
class KernelArea : public QObject {
    Q_OBJECT

  public:
    KernelArea(AreaContext context, Endpoints endpoints, QObject *parent = nullptr);

    const KernelLocations &locations() const { return m_locations; }
    void setLocations(KernelLocations locations) { m_locations = std::move(locations); }
    const Endpoints &endpoints() const { return m_endpoints; }
    void setEndpoints(Endpoints endpoints) { m_endpoints = std::move(endpoints); }

    // The first zstd of the search list that is an executable file.
    std::optional<QString> zstdExecutablePath() const;
    // "Moorline/kernels" in the application-data folder, created when missing; empty when
    // there is no application-data folder.
    QString kernelsDirectory() const;
    // The stored kernel path when it is set, exists and names no excluded kernel.
    std::optional<QString> configuredKernelPath() const;
    // The kernels folder's vmlinux files, the fixed kernel files, then a recursive search
    // of the kernels folder and the fixed kernel folders.
    std::optional<QString> findInstalledKernel() const;
    // The asset to download, with zstd counted as present when it is found.
    std::optional<GitHubAsset> chooseKernelAsset(const QList<GitHubAsset> &assets) const;

    // Finds, installs or downloads a kernel and sets it; records every step in the console.
    QCoro::Task<> configureKernel();
    // The kernel the tool uses by default, where its data folder (as the running service names
    // it, else the default one) holds one; runs the status, records nothing.
    QCoro::Task<std::optional<QString>> findToolDefaultKernel();
    // Looks up the latest release, downloads its kernel archive into the kernels folder and
    // unpacks it; the kernel's path, none after a failure (logged as "Download kernel").
    QCoro::Task<std::optional<QString>> downloadDefaultKernel();
    // Unpacks a ".tar.xz" or ".tar.zst" archive into the folder; refuses an archive with a
    // member that would land outside it. True when tar succeeded.
    QCoro::Task<bool> extractKernelArchive(QString archivePath, QString folder);

    static inline const QString manualHint =
        QStringLiteral("Please run in Terminal: container system kernel set --binary /path/to/vmlinux");

  private:
    // The archive chosen from a release and where it is downloaded from.
    struct ArchiveDownload {
        QString name;
        QUrl url;
    };

    static inline const QString checkLabel = QStringLiteral("Check kernel");
    static inline const QString downloadLabel = QStringLiteral("Download kernel");

    // Sets the kernel, records the result, then logs the service status.
    QCoro::Task<> setKernel(QString path);
    // Has the tool install its recommended kernel, recorded as setKernel; false, with nothing
    // recorded, when the tool does not know the option (a usage error).
    QCoro::Task<bool> setRecommendedKernel();
    // Records a "system kernel set" run (a kernel installed before counts as set; a failure
    // shows the hint), then logs the service status.
    QCoro::Task<> recordKernelSet(QStringList setArguments, CLIResult result, QString hint);
    // The steps of downloadDefaultKernel; each logs its own failure and gives none then.
    QCoro::Task<std::optional<GitHubRelease>> fetchLatestRelease();
    std::optional<ArchiveDownload> chooseArchive(const GitHubRelease &release);
    // The archive's path in the kernels folder once it has arrived whole.
    QCoro::Task<std::optional<QString>> downloadArchive(ArchiveDownload download);
    // Unpacks the archive into the release's folder and stores the kernel found there.
    QCoro::Task<std::optional<QString>> unpackKernel(QString archivePath, QString releaseTag);
    // Lists the archive and checks its members; logs and gives false when it must not be unpacked.
    QCoro::Task<bool> archiveIsSafe(QStringList listArguments, QString folder);
    // Logs a failed step with the message as its error, which the console's raw error shows too.
    void recordFailedStep(const QString &step, const QString &message);
    // A failed step logged under "Download kernel".
    void recordDownloadFailure(const QString &message);

    AreaContext m_context;
    Endpoints m_endpoints;
    KernelLocations m_locations = KernelLocations::standard();
};

} // namespace moorline
