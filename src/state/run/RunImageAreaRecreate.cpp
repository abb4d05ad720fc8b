// RunImageArea's edit of an existing container: made again with new settings, with a way
// back.
#include "state/run/RunImageArea.h"

#include "cli/ToolCommand.h"
#include "records/ContainerReaders.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/ContainerFolder.h"
#include "state/run/HomePaths.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RecreatePlan.h"
#include "state/run/RecreateSteps.h"
#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"
#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace moorline {

namespace recreate {

RecreateOutcome failed(const QString &message)
{
    return RecreateOutcome{RecreateOutcome::Kind::Failed, message, {}};
}

QString failureText(const QStringList &args, const CLIResult &result)
{
    QString text =
        ConsoleEntry::fromResult(toolCommandText(args), result).shownError.value_or(QString()).trimmed();
    if (text.startsWith(u"Error: "))
        text.remove(0, 7);
    return text;
}

QString scriptPathOf(const ContainerSettings &settings)
{
    for (const ContainerMount &mount : settings.mounts) {
        if (mount.destination == entrypointScriptContainerPath)
            return mount.source;
    }
    return {};
}

std::optional<RecreateOutcome> refusedSettings(CommandConsole *console, ContainerSettings *settings, bool run,
                                               const QString &afterwards)
{
    const QString image = sanitizeImageReference(settings->image);
    if (image.isEmpty()) {
        const QString message = invalidImageReferenceMessage(settings->image);
        console->show(
            {run ? u"container run (invalid reference)"_s : u"container create (invalid reference)"_s,
             QString(), QString(), message});
        return failed(message);
    }
    settings->image = image;
    const QStringList args = run ? recreateArguments(*settings) : createArguments(*settings);
    std::optional<QString> problem = containerNameProblem(settings->name);
    if (!problem)
        problem = runOptionsProblem(args);
    if (!problem)
        return std::nullopt;
    const QString message = afterwards.isEmpty() ? *problem : *problem + u'\n' + afterwards;
    console->show({toolCommandText(args), QString(), QString(), message});
    return failed(message);
}

std::optional<RecreateOutcome> foldersToAskAbout(const ContainerSettings &settings,
                                                 const RecreateChoices &choices)
{
    if (choices.createMissingFolders)
        return std::nullopt;
    const QStringList missing = missingHostFolders(settings);
    if (missing.isEmpty())
        return std::nullopt;
    return RecreateOutcome{RecreateOutcome::Kind::FoldersMissing, missingFoldersQuestion(missing), missing};
}

} // namespace recreate

using namespace recreate;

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

bool isNotFound(const CLIResult &result)
{
    const QString error = result.stderr.toLower();
    return error.contains(u"not found") || error.contains(u"notfound");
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
    const QString key = settings.name;
    // No one to ask: a missing host folder is named and nothing changes.
    const RecreateOutcome outcome = co_await editContainer(std::move(container), std::move(settings));
    if (outcome.kind == RecreateOutcome::Kind::FoldersMissing)
        m_context.console->show(ConsoleEntry::note(
            u"Edit "_s + key, QString(),
            u"Missing host folders: "_s + outcome.missingFolders.join(u", "_s) + u'\n' + leftAsItWas(key)));
}

QCoro::Task<RecreateOutcome> RunImageArea::editContainer(ContainerListItem container,
                                                         ContainerSettings edited, RecreateChoices choices)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString key = containerKey(container);
    // Whatever is refused here leaves the old container as it was: nothing has run yet.
    if (auto refused = refusedSettings(console, &edited, true, leftAsItWas(key)))
        co_return *refused;
    if (auto missing = foldersToAskAbout(edited, choices))
        co_return *missing;
    const QString exportPath = expandHome(choices.exportPath.trimmed());
    if (!choices.exportPath.trimmed().isEmpty()) {
        if (const auto problem = exportFileProblem(exportPath)) {
            console->show(
                ConsoleEntry::note(u"Edit "_s + key, QString(), *problem + u'\n' + leftAsItWas(key)));
            co_return failed(*problem);
        }
    }
    countRun(+1);
    const RecreateOutcome outcome = co_await replaceContainer(key, std::move(edited), exportPath);
    if (self)
        countRun(-1);
    co_return outcome;
}

QCoro::Task<RecreateOutcome> RunImageArea::replaceContainer(QString key, ContainerSettings edited,
                                                            QString exportPath)
{
    QPointer<RunImageArea> self(this);
    std::optional<SavedContainer> saved = co_await savedContainer(key);
    if (!self || !saved)
        co_return failed(m_context.console->lastError());
    // What the container's folder keeps goes back with both the old and the new settings.
    const FolderReading folder = co_await withContainerFolder(saved->settings, key);
    if (!self)
        co_return failed(QString());
    if (!folder.error.isEmpty()) {
        const QString message = folder.error + u'\n' + leftAsItWas(key);
        m_context.console->record(ConsoleEntry::note(u"Edit "_s + key, QString(), message));
        co_return failed(message);
    }
    saved->settings = folder.settings;
    edited.autoRemove = folder.settings.autoRemove;
    edited.kernel = folder.settings.kernel;
    // The sweep must take neither script while the container is away.
    const ProtectedScript savedScript = m_scripts->protect(scriptPathOf(saved->settings));
    StartedRun started;
    started.script = m_scripts->protect(scriptPathOf(edited));
    started.hostPaths = recreateHostFolders(edited);
    started.checkOwnership = saved->running;
    co_await createHostFolders(started.hostPaths);
    if (!self)
        co_return failed(QString());
    // A local, not a conditional inside the co_await: GCC destroys such temporaries twice.
    QList<PublishedSocket> runningSockets;
    if (saved->running)
        runningSockets = saved->settings.sockets;
    if (const auto refused = co_await proveSettings(edited, key, runningSockets))
        co_return failed(*refused);
    if (!self)
        co_return failed(QString());
    if (!exportPath.isEmpty()) {
        if (auto question = co_await exportFiles(key, saved->running, exportPath))
            co_return RecreateOutcome{RecreateOutcome::Kind::ExportFailed, *question, {}};
        if (!self)
            co_return failed(QString());
    }
    const Removal removal = co_await removeForRecreate(key, saved->running);
    if (!self || removal.kind == Removal::Kind::Kept)
        co_return failed(removal.note);
    const QStringList args = saved->running ? recreateArguments(edited) : createArguments(edited);
    const QString noNote;
    const RecordedRun run = co_await runAndRecord(args, noNote);
    if (!self)
        co_return failed(QString());
    started.containerName = edited.name;
    RecreateOutcome outcome;
    if (run.result.exitCode != 0) {
        outcome = failed(co_await restoreContainer(*saved, failureText(args, run.result)));
        started.containerName = key;
        started.checkOwnership = false;
    } else if (edited.name != key && m_context.settings &&
               m_context.settings->autoStartContainers().contains(key)) {
        m_containers->removeAutoStart(key);
        m_containers->addAutoStart(edited.name);
    }
    if (self)
        co_await followUpRun(std::move(started));
    co_return outcome;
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

QCoro::Task<std::optional<QString>> RunImageArea::proveSettings(ContainerSettings edited, QString key,
                                                                 QList<PublishedSocket> running)
{
    QPointer<RunImageArea> self(this);
    // A new name is proven free on the way.
    const QString name = edited.name != key ? edited.name : checkName();
    // The tool refuses a host socket that exists, and a running container's own do: the proof
    // publishes those at paths of its own, which the tool checks as it would the real ones.
    const QTemporaryDir socketFolder(QDir::tempPath() + u"/moorline-check-XXXXXX"_s);
    if (!socketFolder.isValid())
        running.clear(); // proven as they are, which the tool refuses while they exist
    const QStringList args =
        createArguments(socketsForCheck(settingsForCheck(edited, name), running, socketFolder.path()));
    const QString refused =
        u"The tool refused the new settings, so the container "_s + key + u" was left as it was."_s;
    const RecordedRun created = co_await runAndRecord(args, refused);
    if (!self)
        co_return QString();
    if (created.result.exitCode != 0)
        co_return created.shownError;
    const QStringList deleteArgs{u"delete"_s, name};
    const QString leftOver = u"The container "_s + name +
                             u" was made only to prove the new settings; delete it when the tool can: "
                             u"container delete "_s +
                             name;
    co_await runAndRecord(deleteArgs, leftOver);
    if (!self)
        co_return QString();
    co_return std::nullopt;
}

QCoro::Task<RunImageArea::Removal> RunImageArea::removeForRecreate(QString key, bool running)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    if (running) {
        const QStringList stopArgs{u"stop"_s, key};
        co_await console->runCommand(stopArgs);
        if (!self)
            co_return Removal{Removal::Kind::Kept, QString()};
    }
    const QStringList deleteArgs{u"delete"_s, key};
    const CLIResult deleted = co_await console->runCommand(deleteArgs);
    if (!self)
        co_return Removal{Removal::Kind::Kept, QString()};
    if (deleted.exitCode == 0)
        co_return Removal{Removal::Kind::Deleted, QString()};
    if (isNotFound(deleted))
        co_return Removal{Removal::Kind::Missing, QString()};
    const QString failure = failureText(deleteArgs, deleted);
    bool started = false;
    if (running) {
        const QStringList startArgs{u"start"_s, key};
        const CLIResult start = co_await console->runCommand(startArgs);
        if (!self)
            co_return Removal{Removal::Kind::Kept, QString()};
        started = start.exitCode == 0;
    }
    QString note = u"The container "_s + key + u" could not be deleted, so it keeps its old settings"_s;
    if (running)
        note += started ? u" and was started again."_s : u"; it was stopped and did not start again."_s;
    else
        note += u'.';
    note = failure + u'\n' + note;
    console->record(ConsoleEntry::note(u"Edit "_s + key, QString(), note));
    co_return Removal{Removal::Kind::Kept, note};
}

QCoro::Task<QString> RunImageArea::restoreContainer(SavedContainer saved, QString failure)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString key = saved.settings.name;
    const QStringList createArgs = createArguments(saved.settings);
    const CLIResult created = co_await console->runCommand(createArgs);
    if (!self)
        co_return QString();
    bool started = false;
    if (created.exitCode == 0 && saved.running) {
        const QStringList startArgs{u"start"_s, key};
        const CLIResult start = co_await console->runCommand(startArgs);
        if (!self)
            co_return QString();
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
    const QString note = u"The new settings failed: "_s + failure + u'\n' + outcome;
    console->record(ConsoleEntry::note(u"Edit "_s + key, QString(), note));
    co_return note;
}

QCoro::Task<RunImageArea::RecordedRun> RunImageArea::runAndRecord(QStringList args, QString failureNote)
{
    QPointer<RunImageArea> self(this);
    const auto runner = m_context.runner;
    const CLIResult result = co_await runner->run(args);
    if (!self)
        co_return RecordedRun{result, QString()};
    ConsoleEntry entry = ConsoleEntry::fromResult(toolCommandText(args), result);
    if (result.exitCode != 0 && !failureNote.isEmpty())
        entry = entry.withErrorParagraph(failureNote);
    // Recorded with its note at once, so the note is on this run's own entry.
    m_context.console->record(entry);
    co_return RecordedRun{result, entry.shownError.value_or(QString())};
}

} // namespace moorline
