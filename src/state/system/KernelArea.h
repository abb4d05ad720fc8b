#pragma once

#include "state/window/AreaContext.h"
#include "endpoints/Endpoints.h"
#include "state/system/KernelRelease.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace moorline {

// Provisioning of the Linux kernel the container tool needs: the stored choice, a search
// of the known install locations, or a download of the latest kata-containers release,
// unpacked with tar (and zstd) and handed to "container system kernel set".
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

    // Finds or downloads a kernel and sets it; records every step in the console.
    QCoro::Task<> configureKernel();
    // Looks up the latest release, downloads its kernel archive into the kernels folder and
    // unpacks it; the kernel's path, none after a failure (logged as "Download kernel").
    QCoro::Task<std::optional<QString>> downloadDefaultKernel();
    // Unpacks a ".tar.xz" or ".tar.zst" archive into the folder; refuses an archive with a
    // member that would land outside it. True when tar succeeded.
    QCoro::Task<bool> extractKernelArchive(QString archivePath, QString folder);

    static inline const QString manualHint =
        QStringLiteral("Please run in Terminal: container system kernel set --binary /path/to/vmlinux");

  private:
    // Sets the kernel, records the result, then logs the service status.
    QCoro::Task<> setKernel(QString path);
    // Lists the archive and checks its members; logs and gives false when it must not be unpacked.
    QCoro::Task<bool> archiveIsSafe(QStringList listArguments, QString folder);
    // Logs a failed download step under "Download kernel".
    void recordDownloadFailure(const QString &message);

    AreaContext m_context;
    Endpoints m_endpoints;
    KernelLocations m_locations = KernelLocations::standard();
};

} // namespace moorline
