#include "state/run/CommandImportArea.h"

#include "cli/CommandText.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/images/ImagesArea.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/ImportedCommandChecks.h"
#include "state/run/RunArguments.h"
#include "state/run/RunImageArea.h"
#include "state/run/RunOptionChecks.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QPointer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// What one command has printed so far, capped, as the console shows it while it runs.
struct LiveOutput {
    QString output;
    QString error;
};

} // namespace

CommandImportArea::CommandImportArea(AreaContext context, RunImageArea *runImage, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_runImage(runImage)
{
}

void CommandImportArea::reportMissingRunCommand()
{
    m_context.console->show(
        {.shownError = u"No run command detected. Example: run -d --name myapp image:tag"_s});
}

std::optional<ConsoleEntry> CommandImportArea::refusal(const QStringList &typed,
                                                       const QStringList &cleaned) const
{
    if (const auto problem = dockerCommandProblem(typed))
        return ConsoleEntry{shellQuoted(typed), QString(), QString(), *problem};
    std::optional<QString> problem = unknownOptionsProblem(cleaned);
    if (!problem)
        problem = runOptionsProblem(cleaned);
    if (!problem)
        return std::nullopt;
    return ConsoleEntry{toolCommandText(cleaned), QString(), QString(), *problem};
}

void CommandImportArea::openTerminalCommand()
{
    const QStringList arguments = withHomeExpanded(m_terminalCommand.value());
    if (arguments.isEmpty())
        return;
    m_terminalCommand = QStringList();
    const QString tool = m_context.runner->containerExecutableURL().value_or(u"container"_s);
    openInTerminal(m_context, toolCommandText(arguments), QStringList{tool} + arguments,
                   u"Opened a terminal running the command."_s);
}

void CommandImportArea::withdrawTerminalCommand()
{
    m_terminalCommand = QStringList();
}

void CommandImportArea::countCommand(int change)
{
    m_activeCommands += change;
    if (change > 0) {
        m_isRunningCommand = true;
        m_commandStatusText = u"Running command..."_s;
    } else if (m_activeCommands == 0) {
        m_isRunningCommand = false;
        m_commandStatusText = QString();
    }
}

QCoro::Task<> CommandImportArea::runImportedCommand(QString text, bool overrideEntrypoint,
                                                    QString customEntrypointPath)
{
    QPointer<CommandImportArea> self(this);
    const QStringList typed = tokenizeArguments(text);
    const QStringList cleaned = cleanArgumentTokens(typed);
    if (cleaned.isEmpty())
        co_return;
    m_terminalCommand = QStringList();
    if (const auto refused = refusal(typed, cleaned)) {
        m_context.console->show(*refused);
        co_return;
    }
    if (needsTerminal(cleaned)) {
        m_context.console->show({toolCommandText(cleaned), QString(), QString(), needsTerminalMessage()});
        m_terminalCommand = cleaned;
        co_return;
    }
    countCommand(+1);
    PreparedCommand prepared = co_await prepareCommand(cleaned, overrideEntrypoint, customEntrypointPath);
    if (!self)
        co_return;
    const QStringList &args = prepared.arguments;
    StartedRun started;
    started.namedVolumes = namedVolumesInArguments(args);
    started.volumesBefore = co_await m_runImage->volumesBeforeRun(started.namedVolumes);
    if (!self)
        co_return;
    // Named by what runs: the console and the log give a line that runs the same again.
    const QString label = toolCommandText(args);
    const CLIResult result = co_await runShowingOutput(args, label);
    if (!self)
        co_return;

    started.script = std::move(prepared.script);
    started.containerName = startedContainerName(args, result.exitCode, result.stdout);
    // The tool has no restart policies: the run left the option out, and the console says so
    // once the container is known.
    const bool succeeded = result.exitCode == 0;
    started.whenNamed = [self, typed, succeeded](const std::optional<QString> &name) {
        if (self)
            self->m_runImage->keepRestartPolicy(typed, succeeded ? name : std::nullopt);
    };
    // Only a run starts a container whose log can tell of a refused ownership change.
    started.checkOwnership = args.first() == u"run";
    started.hostPaths = prepared.hostPaths;
    started.reload = isContainerChangingCommand(args) ? StartedRun::Reload::ContainersAndImages
                                                      : StartedRun::Reload::Nothing;
    co_await m_runImage->followUpRun(std::move(started));
    if (self)
        countCommand(-1);
}

QCoro::Task<CommandImportArea::PreparedCommand>
CommandImportArea::prepareCommand(QStringList args, bool overrideEntrypoint, QString customEntrypointPath)
{
    QPointer<CommandImportArea> self(this);
    const auto clock = m_context.clock;
    PreparedCommand prepared;
    // The user's own mounts, before the script's is added.
    const QStringList expanded = withHomeExpanded(args);
    prepared.hostPaths = volumeSpecHostPaths(expanded);
    const QStringList hostFolders = volumeSpecHosts(expanded);
    if (overrideEntrypoint && acceptsEntrypointOverride(args)) {
        const auto image = imageTokenIndex(args, positionAfterRun(args));
        prepared.script = m_runImage->entrypointScript(customEntrypointPath, args.at(*image));
        args = withEntrypointOverride(args, prepared.script.path());
    }
    args = withHomeExpanded(args);
    co_await m_runImage->createHostFolders(hostFolders);
    if (!self)
        co_return prepared;
    if (overrideEntrypoint) {
        const std::chrono::milliseconds pause = RunImageArea::entrypointScriptPause;
        co_await clock->sleep(pause);
        if (!self)
            co_return prepared;
        const auto image = imageTokenIndex(args, positionAfterRun(args));
        if (image && *image == args.size() - 1) {
            const QString reference = args.at(*image);
            const QStringList command = co_await m_runImage->fallbackCommand(reference);
            args << command;
        }
    }
    prepared.arguments = args;
    co_return prepared;
}

QCoro::Task<CLIResult> CommandImportArea::runShowingOutput(QStringList args, QString label)
{
    QPointer<CommandImportArea> self(this);
    CommandConsole *console = m_context.console;
    console->show({label, QString(), QString(), QString()});
    auto live = std::make_shared<LiveOutput>();
    // Keeps the newest characters of the stream the chunk belongs to and shows both streams.
    const auto showChunk = [self, console, label, live](QString LiveOutput::*stream, const QString &chunk) {
        if (!self)
            return;
        (*live).*stream = lastCharacters((*live).*stream + chunk, liveOutputLimit);
        console->show({label, live->output, live->error, QString()});
        if (const auto line = lastLineOf(chunk))
            self->m_commandStatusText = *line;
    };
    const std::function<void(const QString &)> onOutput = [showChunk](const QString &chunk) {
        showChunk(&LiveOutput::output, chunk);
    };
    const std::function<void(const QString &)> onError = [showChunk](const QString &chunk) {
        showChunk(&LiveOutput::error, chunk);
    };
    const CLIResult result = co_await console->runStreamingCommand(args, label, onOutput, onError);
    if (self)
        console->show({label, result.stdout, result.stderr, errorMessage(result.exitCode, result.stderr)});
    co_return result;
}

} // namespace moorline
