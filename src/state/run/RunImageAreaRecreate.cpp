// RunImageArea's edits of existing containers: recreate with new settings (with a way back)
// and duplicate.
#include "state/run/RunImageArea.h"

#include "cli/ToolCommand.h"
#include "records/ContainerReaders.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"
#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"

#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString leftAsItWas(const QString &key)
{
    return u"The container "_s + key + u" was left as it was."_s;
}

// The name of a container that only proves new settings.
QString checkName()
{
    return u"moorline-check-"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// What a failed run said, for a sentence of its own.
QString failureText(const QStringList &args, const CLIResult &result)
{
    QString text =
        ConsoleEntry::fromResult(toolCommandText(args), result).shownError.value_or(QString()).trimmed();
    if (text.startsWith(u"Error: "))
        text.remove(0, 7);
    return text;
}

bool isNotFound(const CLIResult &result)
{
    const QString error = result.stderr.toLower();
    return error.contains(u"not found") || error.contains(u"notfound");
}

QString scriptPathOf(const ContainerSettings &settings)
{
    for (const ContainerMount &mount : settings.mounts) {
        if (mount.destination == entrypointScriptContainerPath)
            return mount.source;
    }
    return {};
}

// The reason the tool would refuse the settings' name or values.
std::optional<QString> settingsProblem(const QStringList &args, const ContainerSettings &settings)
{
    if (auto problem = containerNameProblem(settings.name))
        return problem;
    return runOptionsProblem(args);
}

// The record of the container named key among the inspected ones.
std::optional<JSONObject> inspectedRecord(const CLIResult &result, const QString &key)
{
    const auto objects = result.exitCode == 0 ? parseJSONObjectArray(result.stdout.toUtf8()) : std::nullopt;
    if (!objects || objects->isEmpty())
        return std::nullopt;
    for (const JSONObject &object : *objects) {
        const ContainerListItem row = containerListItem(object);
        if (row.id == key || row.name == key)
            return object;
    }
    return objects->first();
}

} // namespace

QCoro::Task<> RunImageArea::recreateContainer(ContainerListItem container, QString cpus, QString memory)
{
    if (!containerImageReference(container.raw))
        co_return;
    ContainerSettings settings = containerSettings(container.raw);
    settings.name = containerKey(container);
    settings.cpus = cpus;
    settings.memory = memory;
    co_await editContainer(std::move(container), std::move(settings));
}

QCoro::Task<> RunImageArea::editContainer(ContainerListItem container, ContainerSettings edited)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString key = containerKey(container);
    // Whatever is refused here leaves the old container as it was: nothing has run yet.
    const QString image = sanitizeImageReference(edited.image);
    if (image.isEmpty()) {
        console->show({u"container run (invalid reference)"_s, QString(), QString(),
                       invalidImageReferenceMessage(edited.image)});
        co_return;
    }
    edited.image = image;
    const QStringList args = recreateArguments(edited);
    if (const auto problem = settingsProblem(args, edited)) {
        console->show({toolCommandText(args), QString(), QString(), *problem + u'\n' + leftAsItWas(key)});
        co_return;
    }
    countRun(+1);
    co_await replaceContainer(key, std::move(edited));
    if (self)
        countRun(-1);
}

QCoro::Task<> RunImageArea::duplicateContainer(ContainerSettings settings)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString image = sanitizeImageReference(settings.image);
    if (image.isEmpty()) {
        console->show({u"container create (invalid reference)"_s, QString(), QString(),
                       invalidImageReferenceMessage(settings.image)});
        co_return;
    }
    settings.image = image;
    const QStringList args = createArguments(settings);
    if (const auto problem = settingsProblem(args, settings)) {
        console->show({toolCommandText(args), QString(), QString(), *problem});
        co_return;
    }
    countRun(+1);
    StartedRun started;
    started.script = m_scripts->protect(scriptPathOf(settings));
    started.hostPaths = recreateHostFolders(settings);
    started.checkOwnership = false;
    co_await createHostFolders(started.hostPaths);
    if (!self)
        co_return;
    const CLIResult result = co_await console->runCommand(args);
    if (!self)
        co_return;
    started.containerName = startedContainerName(args, result.exitCode, result.stdout);
    co_await followUpRun(std::move(started));
    if (self)
        countRun(-1);
}

QCoro::Task<> RunImageArea::replaceContainer(QString key, ContainerSettings edited)
{
    QPointer<RunImageArea> self(this);
    const std::optional<SavedContainer> saved = co_await savedContainer(key);
    if (!self || !saved)
        co_return;
    // The sweep must take neither script while the container is away.
    const ProtectedScript savedScript = m_scripts->protect(scriptPathOf(saved->settings));
    StartedRun started;
    started.script = m_scripts->protect(scriptPathOf(edited));
    started.hostPaths = recreateHostFolders(edited);
    started.checkOwnership = saved->running;
    co_await createHostFolders(started.hostPaths);
    if (!self)
        co_return;
    const bool proven = co_await proveSettings(edited, key);
    if (!self || !proven)
        co_return;
    const Removal removal = co_await removeForRecreate(key, saved->running);
    if (!self || removal == Removal::Kept)
        co_return;
    const QStringList args = saved->running ? recreateArguments(edited) : createArguments(edited);
    const QString noNote;
    const CLIResult result = co_await runAndRecord(args, noNote);
    if (!self)
        co_return;
    started.containerName = edited.name;
    if (result.exitCode != 0) {
        co_await restoreContainer(*saved, failureText(args, result));
        started.containerName = key;
        started.checkOwnership = false;
    } else if (edited.name != key && m_context.settings &&
               m_context.settings->autoStartContainers().contains(key)) {
        m_containers->removeAutoStart(key);
        m_containers->addAutoStart(edited.name);
    }
    if (self)
        co_await followUpRun(std::move(started));
}

QCoro::Task<std::optional<RunImageArea::SavedContainer>> RunImageArea::savedContainer(QString key)
{
    QPointer<RunImageArea> self(this);
    const auto runner = m_context.runner;
    const QStringList args{u"inspect"_s, key};
    const CLIResult result = co_await runner->run(args);
    if (!self)
        co_return std::nullopt;
    const std::optional<JSONObject> record = inspectedRecord(result, key);
    if (!record) {
        m_context.console->record(ConsoleEntry::fromResult(toolCommandText(args), result)
                                      .withErrorParagraph(u"The container "_s + key +
                                                          u" could not be read, so nothing was changed."_s));
        co_return std::nullopt;
    }
    SavedContainer saved{containerSettings(*record), false};
    saved.settings.name = key;
    saved.running = containerListItem(*record).state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
    co_return saved;
}

QCoro::Task<bool> RunImageArea::proveSettings(ContainerSettings edited, QString key)
{
    QPointer<RunImageArea> self(this);
    // A new name is proven free on the way.
    const QString name = edited.name != key ? edited.name : checkName();
    const QStringList args = createArguments(settingsForCheck(edited, name));
    const QString refused =
        u"The tool refused the new settings, so the container "_s + key + u" was left as it was."_s;
    const CLIResult created = co_await runAndRecord(args, refused);
    if (!self || created.exitCode != 0)
        co_return false;
    const QStringList deleteArgs{u"delete"_s, name};
    const QString leftOver = u"The container "_s + name +
                             u" was made only to prove the new settings; delete it when the tool can: "
                             u"container delete "_s +
                             name;
    co_await runAndRecord(deleteArgs, leftOver);
    co_return bool(self);
}

QCoro::Task<RunImageArea::Removal> RunImageArea::removeForRecreate(QString key, bool running)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    if (running) {
        const QStringList stopArgs{u"stop"_s, key};
        co_await console->runCommand(stopArgs);
        if (!self)
            co_return Removal::Kept;
    }
    const QStringList deleteArgs{u"delete"_s, key};
    const CLIResult deleted = co_await console->runCommand(deleteArgs);
    if (!self)
        co_return Removal::Kept;
    if (deleted.exitCode == 0)
        co_return Removal::Deleted;
    if (isNotFound(deleted))
        co_return Removal::Missing;
    const QString failure = failureText(deleteArgs, deleted);
    bool started = false;
    if (running) {
        const QStringList startArgs{u"start"_s, key};
        const CLIResult start = co_await console->runCommand(startArgs);
        if (!self)
            co_return Removal::Kept;
        started = start.exitCode == 0;
    }
    QString note = u"The container "_s + key + u" could not be deleted, so it keeps its old settings"_s;
    if (running)
        note += started ? u" and was started again."_s : u"; it was stopped and did not start again."_s;
    else
        note += u'.';
    console->record(ConsoleEntry::note(u"Edit "_s + key, QString(), failure + u'\n' + note));
    co_return Removal::Kept;
}

QCoro::Task<> RunImageArea::restoreContainer(SavedContainer saved, QString failure)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString key = saved.settings.name;
    const QStringList createArgs = createArguments(saved.settings);
    const CLIResult created = co_await console->runCommand(createArgs);
    if (!self)
        co_return;
    bool started = false;
    if (created.exitCode == 0 && saved.running) {
        const QStringList startArgs{u"start"_s, key};
        const CLIResult start = co_await console->runCommand(startArgs);
        if (!self)
            co_return;
        started = start.exitCode == 0;
    }
    QString outcome;
    if (created.exitCode != 0)
        outcome = u"The container "_s + key +
                  u" could not be created again with its old settings. To create it, run:\n"_s +
                  toolCommandText(saved.running ? recreateArguments(saved.settings) : createArgs);
    else if (saved.running && !started)
        outcome =
            u"The container "_s + key + u" was created again with its old settings but did not start."_s;
    else
        outcome = u"The container "_s + key + u" was created again with its old settings"_s +
                  (saved.running ? u" and started."_s : u"."_s);
    console->record(ConsoleEntry::note(u"Edit "_s + key, QString(),
                                       u"The new settings failed: "_s + failure + u'\n' + outcome));
}

QCoro::Task<CLIResult> RunImageArea::runAndRecord(QStringList args, QString failureNote)
{
    QPointer<RunImageArea> self(this);
    const auto runner = m_context.runner;
    const CLIResult result = co_await runner->run(args);
    if (!self)
        co_return result;
    ConsoleEntry entry = ConsoleEntry::fromResult(toolCommandText(args), result);
    if (result.exitCode != 0 && !failureNote.isEmpty())
        entry = entry.withErrorParagraph(failureNote);
    // Recorded with its note at once, so the note is on this run's own entry.
    m_context.console->record(entry);
    co_return result;
}

} // namespace moorline
