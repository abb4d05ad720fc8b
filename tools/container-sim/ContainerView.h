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

// What a command run inside a container wrote, and its exit status.
struct ProcessResult {
    QByteArray out;
    QByteArray err;
    int code = 0;
};

// The container's files as its commands see them: host files mounted over a path, else the
// image's files; folders from the image, the mounts and a standard set.
QString cleanPath(const QString &path, const QString &cwd);       // absolute, without . and ..
bool isUnder(const QString &path, const QString &folder);         // path is folder or inside it
QString fileText(const ContainerView &view, const QString &path); // null when not a file
bool isFile(const ContainerView &view, const QString &path);
bool isDirectory(const ContainerView &view, const QString &path);
QString ownerOf(const ContainerView &view, const QString &path); // "uid:gid"
// Whether path lies on a bind mount (or, when recursive, has one below it).
bool isOnBindMount(const ContainerRecord &record, const QString &path, bool recursive);
// The host file bind-mounted at containerPath, or null.
QString mountedHostFile(const ContainerRecord &record, const QString &containerPath);

} // namespace sim
