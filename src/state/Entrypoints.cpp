// Entrypoint scripts: the folder, the two writers, the probe and the orphan sweep.
#include "state/ContainerViewModel.h"

#include "cli/ContainerCLI.h"
#include "platform/Folders.h"
#include "records/ContainerReaders.h"
#include "state/EntrypointScriptGuard.h"
#include "state/Entrypoints.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Also serves as the sweep's file filter: files in the folder without this prefix are never
// deleted there.
const QString scriptPrefix = u"entrypoint_"_s;

QString scriptFileName(const QString &imageReference)
{
    QString key = imageReference;
    // For example, library/nginx:1.25 gives entrypoint_library_nginx_1.25.sh. A slash left in
    // would name a subfolder that nothing here creates.
    key.replace(u'/', u'_').replace(u':', u'_');
    return scriptPrefix + key + u".sh"_s;
}

// Writes text atomically with mode 755, replacing any file of that name.
// Gives the failure's description, or none on success.
std::optional<QString> writeExecutableScript(const QString &path, const QString &text)
{
    if (QFile::exists(path) && !QFile::remove(path))
        return u"could not remove the old file at %1"_s.arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(text.toUtf8());
    // commit() also fails if an earlier write did, which is why the result of write() is not
    // checked.
    if (!file.commit())
        return file.errorString();
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                      QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(path, mode))
        return u"could not set the permissions of %1"_s.arg(path);
    return std::nullopt;
}

bool reportsNotFound(const CLIResult &result)
{
    return result.stderr.toLower().contains(u"not found");
}

} // namespace

// exec replaces the shell with the command given as arguments, so that command keeps the shell's
// process id and receives signals directly.
const QString passThroughEntrypointScript = u"#!/usr/bin/env bash\nset -e\nexec \"$@\""_s;

QString entrypointProbeScript()
{
    QStringList checks;
    for (const char *path : {"/usr/local/bin/entrypoint.sh", "/entrypoint.sh", "/docker-entrypoint.sh"}) {
        const QString p = QString::fromLatin1(path);
        // The first path that exists wins, since its branch exits with 0. If none does, the
        // trailing exit 1 makes the run fail, which the probe takes as no script. Both %1 are
        // filled by the single arg() call.
        checks.append(u"if [ -f %1 ]; then cat %1; exit 0; fi"_s.arg(p));
    }
    return checks.join(u"; "_s) + u"; exit 1"_s;
}

QString patchedEntrypointScript(const QString &original)
{
    QStringList kept;
    for (const QString &line : original.split(u'\n')) {
        // Works on whole lines and ignores case: a script of the lines "a", "chown x y", "b"
        // becomes "a", "b".
        const QString lower = line.toLower();
        if (!lower.contains(u"chown") && !lower.contains(u"chgrp"))
            kept.append(line);
    }
    QString script = kept.join(u'\n');
    // Checked after the filtering, so the test applies to the text that is written. A script with
    // its own interpreter line keeps it and gets no added set -e.
    if (!script.startsWith(u"#!"))
        script.prepend(u"#!/usr/bin/env bash\nset -e\n\n"_s);
    return script;
}

std::optional<QString> ContainerViewModel::entrypointsDirectory()
{
    const QString support = applicationSupportDirectory();
    if (support.isEmpty())
        return std::nullopt;
    const QString folder = support + u"/Moorline/entrypoints"_s;
    std::error_code error;
    // Also creates missing parents. An existing folder is no error, so this can run on each call,
    // and the error_code form reports a failure without throwing.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error) {
        setLastError(u"Could not create entrypoint folder: "_s + QString::fromStdString(error.message()));
        return std::nullopt;
    }
    return folder;
}

// Writes text as the script for an image reference; protects it from the orphan sweep
// until the run that mounts it releases it.
static std::optional<QString> writeScriptFor(ContainerViewModel &model, const QString &reference,
                                             const QString &text)
{
    const auto folder = model.entrypointsDirectory();
    if (!folder)
        return std::nullopt;
    const QString path = *folder + u'/' + scriptFileName(reference);
    const auto failure = writeExecutableScript(path, text);
    if (failure && !(failure->toLower().contains(u"already exists") && QFile::exists(path))) {
        model.setLastError(u"Could not write entrypoint file: "_s + *failure);
        return std::nullopt;
    }
    // The file exists now, but no container mounts it yet, so without this a sweep before the run
    // would take it for an orphan.
    model.entrypointScriptGuard().protect(path);
    model.setLastError(QString());
    return path;
}

std::optional<QString> ContainerViewModel::writeEntrypointScript(const QString &key)
{
    return writeScriptFor(*this, key, passThroughEntrypointScript);
}

QCoro::Task<std::optional<QString>> ContainerViewModel::probeEntrypointScript(QString reference)
{
    // Overrides the image's own entrypoint with sh, so the image's start-up script is read and not
    // run; --rm discards the container afterwards.
    const QStringList probeArgs{u"run"_s,  u"--rm"_s, u"--entrypoint"_s,      u"sh"_s,
                                reference, u"-lc"_s,  entrypointProbeScript()};
    const CLIResult result = co_await ContainerCLI::shared().run(probeArgs);
    // An empty script file gives exit code 0 but no output, and counts as not found too.
    if (result.exitCode != 0 || result.stdout.isEmpty())
        co_return std::nullopt;
    co_return result.stdout;
}

QCoro::Task<std::optional<QString>> ContainerViewModel::createPatchedEntrypointScript(QString reference)
{
    QPointer<ContainerViewModel> self(this);
    setLastError(QString());
    const auto script = co_await probeEntrypointScript(reference);
    // The view model may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return std::nullopt;
    if (!script) {
        setLastError(u"No entrypoint script found."_s);
        co_return std::nullopt;
    }
    co_return writeScriptFor(*this, reference, patchedEntrypointScript(*script));
}

QCoro::Task<> ContainerViewModel::removeOrphanedEntrypointScripts(QList<ContainerListItem> containers)
{
    QPointer<ContainerViewModel> self(this);
    const auto folder = entrypointsDirectory();
    if (!folder)
        co_return;
    // Listed before the first wait, so a script newly written while inspections run is not part of
    // this sweep.
    const QStringList scripts =
        QDir(*folder).entryList({scriptPrefix + u'*'}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    if (scripts.isEmpty())
        co_return; // nothing that could be removed: no inspections needed

    QSet<QString> inUse;
    for (const ContainerListItem &container : std::as_const(containers)) {
        // A list row already holds the container's configuration; inspect only rows without it.
        JSONObject record = container.raw;
        if (!member(member(record, u"configuration").objectValue(), u"mounts").isArray()) {
            const QString reference = container.name.isEmpty() ? container.id : container.name;
            const QStringList inspectArgs{u"inspect"_s, reference};
            const CLIResult result = co_await ContainerCLI::shared().run(inspectArgs);
            if (!self)
                co_return;
            // Has to come before the general failure test below, which would stop the whole sweep
            // because of one removed container.
            if (result.exitCode != 0 && reportsNotFound(result))
                continue; // gone: its script no longer counts as in use
            const auto inspected = JSONValue::decode(result.stdout.toUtf8());
            if (result.exitCode != 0 || !inspected || !inspected->isArray() ||
                inspected->arrayValue().isEmpty() || !inspected->arrayValue().at(0).isObject())
                co_return; // cannot tell what it mounts (service down, odd output): remove nothing
            record = inspected->arrayValue().at(0).toObject();
        }
        const EntrypointScriptMount mount = entrypointScriptMount(record);
        if (mount.found && !mount.hostPath.isEmpty())
            inUse.insert(mount.hostPath);
    }

    for (const QString &name : scripts) {
        const QString path = *folder + u'/' + name;
        // Compares plain strings, so path must be built as in writeScriptFor: folder, slash, file
        // name. The guard is asked here, after the waits, so protection added meanwhile counts.
        if (!inUse.contains(path) && !m_scriptGuard->isProtected(path))
            QFile::remove(path);
    }
}

} // namespace moorline
