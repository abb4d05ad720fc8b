#include "state/run/CommandImportArea.h"

#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/images/ImagesArea.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/RunArguments.h"
#include "state/run/RunImageArea.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QPointer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace moorline {

namespace {

// What one command has printed so far, capped, as the console shows it while it runs.
struct LiveOutput {
    QString output;
    QString error;
};

} // namespace

CommandImportArea::CommandImportArea(AreaContext context, EntrypointScripts *scripts, RunImageArea *runImage,
                                     ContainersArea *containers, ImagesArea *images, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts), m_runImage(runImage),
      m_containers(containers), m_images(images)
{
}

void CommandImportArea::reportMissingRunCommand()
{
    m_context.console->showError(u"No run command detected. Example: run -d --name myapp image:tag"_s);
}

QCoro::Task<> CommandImportArea::runImportedCommand(QString text, bool overrideEntrypoint,
                                                    QString customEntrypointPath)
{
    QPointer<CommandImportArea> self(this);
    const auto clock = m_context.clock;
    CommandConsole *console = m_context.console;

    const QStringList typed = tokenizeArguments(text);
    const QString restart = restartPolicy(typed).value_or(QString()).toLower();
    QStringList args = cleanArgumentTokens(typed);
    if (args.isEmpty())
        co_return;

    ++m_activeCommands;
    m_isRunningCommand = true;
    m_commandStatusText = u"Running command..."_s;
    const auto finish = [this] {
        if (--m_activeCommands == 0) {
            m_isRunningCommand = false;
            m_commandStatusText = QString();
        }
    };

    QString script;
    if (overrideEntrypoint && acceptsEntrypointOverride(args)) {
        const auto image = imageTokenIndex(args, positionAfterRun(args));
        script = !customEntrypointPath.isEmpty()
                     ? customEntrypointPath
                     : m_scripts->writeEntrypointScript(args.at(*image)).value_or(QString());
        args = withEntrypointOverride(args, script);
    }
    const QStringList hostPaths = volumeSpecHostPaths(args);
    for (const QString &host : volumeSpecHosts(args)) {
        if (const auto failure = createMissingHostFolder(host))
            console->showError(*failure);
    }
    co_await clock->sleep(1s);
    if (!self)
        co_return;

    if (overrideEntrypoint) {
        co_await clock->sleep(1s);
        if (!self)
            co_return;
        const auto image = imageTokenIndex(args, positionAfterRun(args));
        if (image && *image == args.size() - 1) {
            const QString reference = args.at(*image);
            const QStringList command = co_await m_runImage->fallbackCommand(reference);
            if (!self)
                co_return;
            args << command;
        }
    }

    const QString label = u"container "_s + text;
    console->showRun(label, QString(), QString(), QString());
    auto live = std::make_shared<LiveOutput>();
    const std::function<void(const QString &)> onOutput = [self, console, label, live](const QString &chunk) {
        if (!self)
            return;
        live->output = lastCharacters(live->output + chunk, liveOutputLimit);
        console->showRun(label, live->output, live->error, QString());
        if (const auto line = lastLineOf(chunk))
            self->m_commandStatusText = *line;
    };
    const std::function<void(const QString &)> onError = [self, console, label, live](const QString &chunk) {
        if (!self)
            return;
        live->error = lastCharacters(live->error + chunk, liveOutputLimit);
        console->showRun(label, live->output, live->error, QString());
        if (const auto line = lastLineOf(chunk))
            self->m_commandStatusText = *line;
    };
    const CLIResult result = co_await console->runStreamingCommand(args, label, onOutput, onError);
    if (!self)
        co_return;
    if (!script.isEmpty())
        m_scripts->entrypointScriptGuard().release(script);
    console->showRun(label, result.stdout, result.stderr, errorMessage(result.exitCode, result.stderr));

    std::optional<QString> name = containerNameOption(args);
    m_runImage->noteRunContainerName(name.value_or(QString()));
    if (!name) {
        name = co_await m_runImage->latestContainerName();
        if (!self)
            co_return;
    }
    if (restart == u"unless-stopped") {
        const std::optional<QString> key = containerNameOption(typed) ? containerNameOption(typed) : name;
        if (key)
            m_containers->addAutoStart(*key);
    }
    // Only a run starts a container whose log can tell of a refused ownership change.
    if (!args.isEmpty() && args.first() == u"run") {
        const QString checked = name.value_or(QString());
        co_await m_runImage->showPermissionRemedy(checked, hostPaths);
        if (!self)
            co_return;
    }

    if (isContainerChangingCommand(args)) {
        co_await m_containers->refreshContainers(false, true);
        if (!self)
            co_return;
        co_await m_images->refreshImages(false);
        if (!self)
            co_return;
        if (name) {
            const QStringList volumes = namedVolumesInArguments(args);
            co_await m_runImage->fixNamedVolumes(*name, volumes);
            if (!self)
                co_return;
        }
    }
    finish();
}

} // namespace moorline
