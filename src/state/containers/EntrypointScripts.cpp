#include "state/containers/EntrypointScripts.h"

#include "platform/Folders.h"
#include "records/ContainerReaders.h"
#include "state/containers/EntrypointScriptText.h"
#include "state/window/CommandConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString scriptPrefix = u"entrypoint_"_s;

QString scriptFileName(const QString &imageReference)
{
    QString key = imageReference;
    key.replace(u'/', u'_').replace(u':', u'_');
    return scriptPrefix + key + u".sh"_s;
}

bool reportsNotFound(const CLIResult &result)
{
    return result.stderr.toLower().contains(u"not found");
}

// Where the scripts live; empty when there is no application data folder.
QString scriptsFolder()
{
    const QString data = moorlineDataDirectory();
    return data.isEmpty() ? QString() : data + u"/entrypoints"_s;
}

// Makes the scripts' folder when it is missing; what went wrong, if anything.
std::optional<QString> createFolder(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

struct ScriptListing {
    QStringList scripts;
    std::optional<QString> failure;
};

// The scripts in the folder (made when missing). It reads the disk: the sweep runs it on a worker.
ScriptListing listScripts(const QString &folder)
{
    if (auto failure = createFolder(folder))
        return {{}, std::move(failure)};
    // Name filters ignore case unless told otherwise: "Entrypoint_notes.txt" is not a script.
    return {QDir(folder).entryList({scriptPrefix + u'*'},
                                   QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive,
                                   QDir::Name),
            std::nullopt};
}

} // namespace

std::optional<QString> writeExecutableScript(const QString &path, const QString &text)
{
    // QSaveFile replaces a regular file with one rename, so the old script stays whole until the
    // new one takes its place. It refuses a file it may not write and writes through a symbolic
    // link to the link's target: those are removed first, so the script is always our own file at
    // `path`. A folder there cannot be removed and fails as before.
    const QFileInfo existing(path);
    const bool replaceable = existing.isFile() && !existing.isSymLink() && existing.isWritable();
    if ((existing.exists() || existing.isSymLink()) && !replaceable && !QFile::remove(path))
        return u"could not remove the old file at %1"_s.arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                      QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    // The mode is set before the rename, so the script is never in place without it.
    if (!file.setPermissions(mode))
        return u"could not set the permissions of %1"_s.arg(path);
    file.write(text.toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

EntrypointScripts::EntrypointScripts(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

std::optional<QString> EntrypointScripts::entrypointsDirectory()
{
    const QString folder = scriptsFolder();
    if (folder.isEmpty())
        return std::nullopt;
    if (const auto failure = createFolder(folder)) {
        showFolderFailure(*failure);
        return std::nullopt;
    }
    return folder;
}

void EntrypointScripts::showFolderFailure(const QString &failure)
{
    m_context.console->show({.shownError = u"Could not create entrypoint folder: "_s + failure});
}

ProtectedScript EntrypointScripts::protect(const QString &path)
{
    if (path.isEmpty())
        return {};
    return ProtectedScript(m_scriptGuard, path);
}

// Writes text as the script for an image reference, protected from the orphan sweep from the
// moment it is in place.
std::optional<ProtectedScript> EntrypointScripts::writeScript(const QString &reference, const QString &text)
{
    const auto folder = entrypointsDirectory();
    if (!folder)
        return std::nullopt;
    const QString path = *folder + u'/' + scriptFileName(reference);
    const auto failure = writeExecutableScript(path, text);
    if (failure && !(failure->toLower().contains(u"already exists") && QFile::exists(path))) {
        m_context.console->show({.shownError = u"Could not write entrypoint file: "_s + *failure});
        return std::nullopt;
    }
    ProtectedScript written = protect(path);
    m_context.console->show({.shownError = QString()});
    return written;
}

std::optional<ProtectedScript> EntrypointScripts::writeEntrypointScript(const QString &key)
{
    return writeScript(key, passThroughEntrypointScript);
}

QCoro::Task<std::optional<QString>> EntrypointScripts::probeEntrypointScript(QString reference)
{
    const QStringList probeArgs{u"run"_s,  u"--rm"_s, u"--entrypoint"_s,      u"sh"_s,
                                reference, u"-lc"_s,  entrypointProbeScript()};
    const auto runner = m_context.runner;
    const CLIResult result = co_await runner->run(probeArgs);
    if (result.exitCode != 0 || result.stdout.isEmpty())
        co_return std::nullopt;
    co_return result.stdout;
}

QCoro::Task<std::optional<ProtectedScript>>
EntrypointScripts::createPatchedEntrypointScript(QString reference)
{
    QPointer<EntrypointScripts> self(this);
    m_context.console->show({.shownError = QString()});
    const auto script = co_await probeEntrypointScript(reference);
    if (!self)
        co_return std::nullopt;
    if (!script) {
        m_context.console->show({.shownError = u"No entrypoint script found."_s});
        co_return std::nullopt;
    }
    std::optional<ProtectedScript> written = writeScript(reference, patchedEntrypointScript(*script));
    co_return written;
}

QCoro::Task<std::optional<QSet<QString>>>
EntrypointScripts::mountedScripts(QList<ContainerListItem> containers)
{
    QPointer<EntrypointScripts> self(this);
    const auto runner = m_context.runner;
    QSet<QString> inUse;
    for (const ContainerListItem &container : std::as_const(containers)) {
        // A list row already holds the container's configuration; inspect only rows without it.
        JSONObject record = container.raw;
        if (!member(member(record, u"configuration").objectValue(), u"mounts").isArray()) {
            const QString reference = container.name.isEmpty() ? container.id : container.name;
            const QStringList inspectArgs{u"inspect"_s, reference};
            const CLIResult result = co_await runner->run(inspectArgs);
            if (!self)
                co_return std::nullopt;
            if (result.exitCode != 0 && reportsNotFound(result))
                continue; // gone: its script no longer counts as in use
            const auto inspected = JSONValue::decode(result.stdout.toUtf8());
            if (result.exitCode != 0 || !inspected || !inspected->isArray() ||
                inspected->arrayValue().isEmpty() || !inspected->arrayValue().at(0).isObject())
                co_return std::nullopt; // cannot tell what it mounts (service down, odd output)
            record = inspected->arrayValue().at(0).toObject();
        }
        const EntrypointScriptMount mount = entrypointScriptMount(record);
        if (mount.found && !mount.hostPath.isEmpty())
            inUse.insert(mount.hostPath);
    }
    co_return inUse;
}

QCoro::Task<> EntrypointScripts::removeOrphanedEntrypointScripts(QList<ContainerListItem> containers,
                                                                 EntrypointScriptGuard::SweepMark listBegan)
{
    QPointer<EntrypointScripts> self(this);
    const QString folder = scriptsFolder();
    if (folder.isEmpty())
        co_return;
    // Every list reload sweeps: the disk is read on a worker, not in the window's time.
    const ScriptListing listing = co_await QtConcurrent::run(&listScripts, folder);
    if (!self)
        co_return;
    if (listing.failure) {
        showFolderFailure(*listing.failure);
        co_return;
    }
    const QStringList &scripts = listing.scripts;
    if (scripts.isEmpty())
        co_return; // nothing that could be removed: no inspections needed

    const auto inUse = co_await mountedScripts(containers);
    if (!self || !inUse)
        co_return; // when it cannot be told what is mounted, nothing is removed
    for (const QString &name : scripts) {
        const QString path = folder + u'/' + name;
        if (!inUse->contains(path) && !m_scriptGuard->protectedSince(path, listBegan))
            QFile::remove(path);
    }
}

} // namespace moorline
