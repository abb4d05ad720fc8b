#pragma once

#include "StateStore.h"
#include "StateView.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QStringList>

namespace sim {

// The inside of a running container as far as the stand-in can answer for it: the user,
// the environment, the image's files and folder owners, the mounts, and owners changed
// by chown (kept in the container record and, for volumes, in the volume).
struct ContainerView {
    StateStore *store = nullptr;
    ContainerRecord *record = nullptr; // the container; chown changes its ownership
    QJsonObject image;                 // the image entry (users, owners, files)
    int uid = 0;
    int gid = 0;
    QHash<QString, QString> environment;
    QString workingDirectory = QStringLiteral("/");
};

struct ProcessResult {
    QByteArray out;
    QByteArray err;
    int code = 0;
};

// Runs a command line (argv) the way a container process would: a small set of commands
// (id, stat, chown, sh -c, test, cat, echo, ...) is understood; anything else is a missing
// executable. When viaShell is false, a missing executable is reported as exec does it.
ProcessResult runInContainer(ContainerView &view, const QStringList &argv);

// Resolving owners and mounts, shared with the container start.
QString ownerOf(const ContainerView &view, const QString &path); // "uid:gid" or null
bool isOnBindMount(const ContainerRecord &record, const QString &path, bool recursive);
QString mountedHostFile(const ContainerRecord &record, const QString &containerPath);
// Absolute paths that an entrypoint script changes the owner of.
QStringList chownTargets(const QString &script);

} // namespace sim
