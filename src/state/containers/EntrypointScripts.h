#pragma once

#include "records/ListRecords.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace moorline {

// The entrypoint scripts Moorline writes for container runs: where they live, writing
// them, reading an image's own script, and removing those no container mounts any more.
class EntrypointScripts : public QObject {
    Q_OBJECT
  public:
    explicit EntrypointScripts(AreaContext context, QObject *parent = nullptr);

    // The scripts' folder, created when missing; none (with the reason in the console) when it cannot be.
    std::optional<QString> entrypointsDirectory();
    // Writes the pass-through script for a key (an image reference or container name). The
    // script stays protected from the orphan sweep while the result (or a copy) is kept.
    std::optional<ProtectedScript> writeEntrypointScript(const QString &key);
    // Reads the image's own entrypoint script and writes it without ownership changes,
    // protected in the same way.
    QCoro::Task<std::optional<ProtectedScript>> createPatchedEntrypointScript(QString reference);
    // The image's own entrypoint script, as a throw-away container prints it.
    QCoro::Task<std::optional<QString>> probeEntrypointScript(QString reference);
    // Deletes scripts that none of the containers mounts as its entrypoint, sparing those
    // protected at any time since `listBegan` (taken before the containers were listed).
    QCoro::Task<> removeOrphanedEntrypointScripts(QList<ContainerListItem> containers,
                                                  EntrypointScriptGuard::SweepMark listBegan);

    // Protects the script at path (a written one or the user's own) from the sweep for as long
    // as the result or a copy of it is kept; empty for an empty path.
    ProtectedScript protect(const QString &path);
    // What the sweep spares; protections are taken through protect().
    const EntrypointScriptGuard &entrypointScriptGuard() const { return *m_scriptGuard; }

  private:
    void showFolderFailure(const QString &failure);
    std::optional<ProtectedScript> writeScript(const QString &reference, const QString &text);
    // The scripts the containers mount; none when that cannot be told.
    QCoro::Task<std::optional<QSet<QString>>> mountedScripts(QList<ContainerListItem> containers);

    AreaContext m_context;
    std::shared_ptr<EntrypointScriptGuard> m_scriptGuard = std::make_shared<EntrypointScriptGuard>();
};

// Writes text as an executable file (mode 755) at `path`, replacing whatever file is there in
// one step: the old file stays whole until the new one takes its place. Gives the failure's
// description, or none on success.
std::optional<QString> writeExecutableScript(const QString &path, const QString &text);

} // namespace moorline
