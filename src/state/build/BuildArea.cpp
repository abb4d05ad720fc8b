/*
 * Turns a BuildRequest into the tool's arguments and runs one build at a time as a coroutine.
 * While the command runs, take() queues the text it prints, and the m_reading timer has
 * readSlice() move one slice per tick into the raw log and m_progress. build() waits until that
 * queue is empty before it settles the steps and the outcome, so listeners hear of the end after
 * the last text. cancel() just flags the shared m_cancellation; build() then works out whether the
 * cancel took effect.
 */
#include "state/build/BuildArea.h"

#include "cli/ToolCommand.h"
#include "state/images/ImagesArea.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcorotimer.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace moorline {

QStringList buildArguments(const BuildRequest &request)
{
    QStringList args{u"build"_s, u"--progress"_s, u"plain"_s};
    if (!request.dockerfile.isEmpty())
        args << u"--file"_s << request.dockerfile;
    for (const QString &tag : request.tags)
        args << u"--tag"_s << tag;
    for (const QString &argument : request.buildArguments)
        args << u"--build-arg"_s << argument;
    if (!request.target.isEmpty())
        args << u"--target"_s << request.target;
    // Tags, build arguments and labels repeat their option per value, while platforms share one,
    // as in "linux/amd64,linux/arm64".
    if (!request.platforms.isEmpty())
        args << u"--platform"_s << request.platforms.join(u',');
    if (request.noCache)
        args << u"--no-cache"_s;
    if (request.pull)
        args << u"--pull"_s;
    for (const QString &label : request.labels)
        args << u"--label"_s << label;
    // A file wins when both sources are set: id npm with the variable TOKEN gives
    // "id=npm,env=TOKEN", with a file as well "id=npm,src=" and the path.
    for (const BuildSecret &secret : request.secrets) {
        const QString source =
            secret.file.isEmpty() ? u"env="_s + secret.environmentVariable : u"src="_s + secret.file;
        args << u"--secret"_s << u"id="_s + secret.id + u',' + source;
    }
    if (request.builderCpus > 0)
        args << u"--cpus"_s << QString::number(request.builderCpus);
    if (!request.builderMemory.isEmpty())
        args << u"--memory"_s << request.builderMemory;
    // The context last, after "--", so a folder named like an option stays a folder.
    args << u"--"_s << request.contextFolder;
    return args;
}

BuildArea::BuildArea(AreaContext context, ImagesArea *images, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_images(images), m_reading(new QTimer(this))
{
    m_reading->setInterval(readPause);
    connect(m_reading, &QTimer::timeout, this, &BuildArea::readSlice);
}

void BuildArea::take(const QString &chunk)
{
    m_waiting += chunk;
    // Starting an active timer again would restart its pause, so chunks arriving faster than the
    // pause would hold the reading off.
    if (!m_reading->isActive())
        m_reading->start();
}

// Moves an offset instead of cutting off the read text each time: 40,000 waiting characters are
// read as 16,384, 16,384 and 7,232, and the third slice empties the buffer and stops the timer,
// which build() waits for.
void BuildArea::readSlice()
{
    const QString slice = m_waiting.mid(m_waitingFrom, readSliceChars);
    m_waitingFrom += slice.size();
    if (m_waitingFrom >= m_waiting.size()) {
        m_waiting.clear();
        m_waitingFrom = 0;
        m_reading->stop();
    }
    if (slice.isEmpty())
        return;
    m_rawLog += slice;
    m_progress.feed(slice);
    Q_EMIT progressChanged();
}

QCoro::Task<> BuildArea::build(BuildRequest request)
{
    // The object may be destroyed while the coroutine is suspended, so self is tested after a wait
    // before a member is used.
    QPointer<BuildArea> self(this);
    CommandConsole *console = m_context.console;
    const QStringList args = buildArguments(request);
    const QString label = toolCommandText(args);
    // Refused before any member changes, so the running build keeps its request, log and
    // cancellation.
    if (m_isBuilding) {
        console->show(
            {label, QString(), QString(), u"A build is running already; wait for it or cancel it."_s});
        co_return;
    }
    m_request = request;
    m_progress = BuildProgress();
    m_rawLog.clear();
    m_builtTags.clear();
    m_cancellation = std::make_shared<RunCancellation>();
    m_isBuilding = true;
    m_outcome = BuildOutcome::Running;
    Q_EMIT progressChanged();
    const QDateTime started = m_context.clock->now();
    QElapsedTimer elapsed;
    elapsed.start();

    RunOptions options;
    options.cancellation = m_cancellation;
    options.stopSignal = SIGINT;
    options.gracePeriod = cancelGracePeriod;
    const std::function<void(const QString &)> onError = [self](const QString &chunk) {
        if (self)
            self->take(chunk);
    };
    const CLIResult result = co_await console->runStreamingCommand(args, label, {}, onError, options);
    // What the tool printed last is read before the build's end is told.
    while (self && m_reading->isActive())
        co_await QCoro::sleepFor(readPause);
    if (!self)
        co_return;
    m_progress.finish();
    // A cancel that came too late does not count: with exit code 0 and no "interrupted:" line the
    // build still succeeded.
    const bool cancelled = m_cancellation->isCancelled() &&
                           (result.exitCode != 0 || m_progress.errorLine().startsWith(u"interrupted:"_s));
    m_progress.settleRunning(cancelled || result.exitCode != 0 ? BuildStepState::Cancelled
                                                               : BuildStepState::Done);
    if (result.exitCode == 0 && !cancelled)
        m_builtTags = result.stdout.split(u'\n', Qt::SkipEmptyParts);
    m_outcome = cancelled              ? BuildOutcome::Cancelled
                : result.exitCode == 0 ? BuildOutcome::Succeeded
                                       : BuildOutcome::Failed;
    m_isBuilding = false;
    Q_EMIT progressChanged();
    const QString message = cancelled              ? u"Build cancelled."_s
                            : result.exitCode == 0 ? u"Built "_s + m_builtTags.join(u", "_s)
                                                   : errorMessage(result.exitCode, result.stderr);
    console->show({label, result.stdout, cancelled ? QString() : m_progress.errorLine(), message});
    Q_EMIT buildFinished(request, started, elapsed.elapsed());
    // A slot of buildFinished may have deleted this object.
    if (!self)
        co_return;
    if (m_outcome == BuildOutcome::Succeeded && m_images)
        co_await m_images->refreshImages(ReloadRecording::Silent);
}

void BuildArea::cancel()
{
    // m_cancellation is null before the first build and stays set after one ends, hence both
    // tests.
    if (m_cancellation && m_isBuilding)
        m_cancellation->cancel();
}

} // namespace moorline
