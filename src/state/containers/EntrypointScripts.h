#pragma once

#include "records/ListRecords.h"
#include "state/window/AreaContext.h"
#include "state/containers/EntrypointScriptGuard.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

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
    // Writes the pass-through script for a key (an image reference or container name).
    std::optional<QString> writeEntrypointScript(const QString &key);
    // Reads the image's own entrypoint script and writes it without ownership changes.
    QCoro::Task<std::optional<QString>> createPatchedEntrypointScript(QString reference);
    // The image's own entrypoint script, as a throw-away container prints it.
    QCoro::Task<std::optional<QString>> probeEntrypointScript(QString reference);
    // Deletes scripts that none of the containers mounts as its entrypoint.
    QCoro::Task<> removeOrphanedEntrypointScripts(QList<ContainerListItem> containers);

    // Keeps a script written for a run from being swept as orphaned until the run's
    // tool call has finished; release() ends the protection.
    EntrypointScriptGuard &entrypointScriptGuard() { return m_scriptGuard; }

  private:
    std::optional<QString> writeScript(const QString &reference, const QString &text);
    // The scripts the containers mount; none when that cannot be told.
    QCoro::Task<std::optional<QSet<QString>>> mountedScripts(QList<ContainerListItem> containers);

    AreaContext m_context;
    EntrypointScriptGuard m_scriptGuard;
};

// Writes text as an executable file (mode 755) at `path`, replacing whatever file is there in
// one step: the old file stays whole until the new one takes its place. Gives the failure's
// description, or none on success.
std::optional<QString> writeExecutableScript(const QString &path, const QString &text);

} // namespace moorline
