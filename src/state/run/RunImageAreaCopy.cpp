// RunImageArea's copies of a container: a duplicate under a new name, and the copy of a
// container's own files that an edit may keep first.
#include "state/run/RunImageArea.h"

#include "cli/ToolCommand.h"
#include "state/containers/EntrypointScripts.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RecreateSteps.h"
#include "state/run/RunArguments.h"
#include "state/window/CommandConsole.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

using namespace recreate;

QCoro::Task<RecreateOutcome> RunImageArea::duplicateContainer(ContainerSettings settings,
                                                              RecreateChoices choices)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    if (auto refused = refusedSettings(console, &settings, false, QString()))
        co_return *refused;
    const QStringList args = createArguments(settings);
    if (auto missing = foldersToAskAbout(settings, choices))
        co_return *missing;
    countRun(+1);
    StartedRun started;
    started.script = m_scripts->protect(scriptPathOf(settings));
    started.hostPaths = recreateHostFolders(settings);
    started.checkOwnership = false;
    co_await createHostFolders(started.hostPaths);
    if (!self)
        co_return failed(QString());
    const CLIResult result = co_await console->runCommand(args);
    if (!self)
        co_return failed(QString());
    started.containerName = startedContainerName(args, result.exitCode, result.stdout);
    co_await followUpRun(std::move(started));
    if (self)
        countRun(-1);
    if (result.exitCode != 0)
        co_return failed(failureText(args, result));
    co_return RecreateOutcome{};
}

QCoro::Task<std::optional<QString>> RunImageArea::exportFiles(QString key, bool running, QString path)
{
    QPointer<RunImageArea> self(this);
    const QStringList args{u"export"_s, u"--output"_s, path, key};
    const QString noNote;
    const RecordedRun run = co_await runAndRecord(args, noNote);
    if (!self || run.result.exitCode == 0)
        co_return std::nullopt;
    QString question = u"The files of "_s + key + u" could not be copied: "_s + failureText(args, run.result);
    // Releases before 1.2.1 export stopped containers only.
    if (running)
        question += u"\nThe container tool copies the files of a running container from release 1.2.1 on."_s;
    question += u"\nGo on without a copy (the container's own files are lost), or stop and leave "_s + key +
                u" as it is?"_s;
    co_return question;
}

} // namespace moorline
