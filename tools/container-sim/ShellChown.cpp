// The shell's chown: owner changes are recorded in the container (and in a volume mounted
// where they apply); bind mounts and non-root users are refused.

#include "Catalog.h"
#include "ShellBuiltins.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// Reads "user[:group]" into uid and gid (-1 for the parts the text leaves as they are).
bool parseOwnerSpec(ShellCall &call, const QString &spec, int *uid, int *gid)
{
    const QString userPart = spec.section(u':', 0, 0);
    const QString groupPart = spec.contains(u':') ? spec.section(u':', 1) : QString();
    int ignored = 0;
    if (!userPart.isEmpty() && !lookupUser(call.view.image, userPart, uid, &ignored)) {
        call.err(u"chown: invalid user: '%1'"_s.arg(spec));
        return false;
    }
    if (groupPart.isEmpty())
        return true;
    bool numeric = false;
    *gid = groupPart.toInt(&numeric);
    if (!numeric && !lookupUser(call.view.image, groupPart, &ignored, gid)) {
        call.err(u"chown: invalid group: '%1'"_s.arg(spec));
        return false;
    }
    return true;
}

// Records the new owner of path (and, when recursive, of what was recorded below it); a
// volume mounted at path keeps it across containers.
void recordOwner(ContainerView &view, QJsonObject &ownership, const QString &path, const QString &owner,
                 bool recursive)
{
    if (recursive) {
        for (const QString &key : ownership.keys()) {
            if (isUnder(key, path))
                ownership.insert(key, owner);
        }
    }
    ownership.insert(path, owner);
    for (const MountRecord &mount : view.record->mounts()) {
        if (mount.isVolume() && mount.destination() == path)
            setVolumeOwner(*view.store, mount.volumeName(), owner);
    }
}

} // namespace

int builtinChown(ShellCall &call, const QStringList &args)
{
    bool recursive = false;
    QStringList operands;
    for (const QString &a : args) {
        if (!a.startsWith(u'-') || a.size() == 1)
            operands.append(a);
        else if (a.contains(u'R') || a == u"--recursive"_s)
            recursive = true;
    }
    if (operands.size() < 2) {
        call.err(operands.isEmpty() ? u"chown: missing operand"_s
                                    : u"chown: missing operand after '%1'"_s.arg(operands[0]));
        return 1;
    }
    const QString spec = operands.takeFirst();
    int uid = -1;
    int gid = -1;
    if (!parseOwnerSpec(call, spec, &uid, &gid))
        return 1;
    ContainerView &view = call.view;
    int status = 0;
    QJsonObject ownership = view.record->ownership();
    for (const QString &operand : operands) {
        const QString path = cleanPath(operand, view.workingDirectory);
        if (!isFile(view, path) && !isDirectory(view, path)) {
            call.err(u"chown: cannot access '%1': No such file or directory"_s.arg(operand));
            status = 1;
        } else if (view.uid != 0 || isOnBindMount(*view.record, path, recursive)) {
            call.err(u"chown: changing ownership of '%1': Operation not permitted"_s.arg(operand));
            status = 1;
        } else {
            const QString current = ownerOf(view, path);
            const QString owner = u"%1:%2"_s.arg(uid >= 0 ? uid : current.section(u':', 0, 0).toInt())
                                      .arg(gid >= 0 ? gid : current.section(u':', 1).toInt());
            recordOwner(view, ownership, path, owner, recursive);
        }
    }
    view.record->setOwnership(ownership);
    return status;
}

} // namespace sim
