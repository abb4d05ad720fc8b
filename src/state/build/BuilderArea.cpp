/*
 * Keeps the last known state of the builder container and runs the tool's builder commands through
 * the console. Start, stop and delete go through run(), which reads the status again after a
 * command that succeeded; refreshStatus() parses the JSON and signals when something differs. A
 * finished build decides whether the Rosetta fix is offered, and turnOffRosetta() edits the config
 * file before it deletes the builder. The commands are coroutines, so the object may be gone when
 * one resumes.
 */
#include "state/build/BuilderArea.h"

#include "records/ContainerReaders.h"
#include "records/ListRecords.h"
#include "state/build/BuildArea.h"
#include "state/build/RosettaConfig.h"
#include "state/window/CommandConsole.h"
#include "json/JSONValue.h"

#include <QDir>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

std::optional<BuilderStatus> builderStatusFrom(const QByteArray &json)
{
    const std::optional<QList<JSONObject>> records = parseJSONObjectArray(json);
    if (!records)
        return std::nullopt;
    BuilderStatus status;
    if (records->isEmpty())
        return status;
    // Records after the first are ignored.
    const JSONObject &record = records->first();
    const ContainerListItem item = containerListItem(record);
    const ContainerResources resources = containerResources(record);
    status.exists = true;
    status.state = item.state;
    status.image = item.image;
    status.cpus = resources.cpus;
    status.memory = resources.memory;
    return status;
}

BuilderArea::BuilderArea(AreaContext context, BuildArea *builds, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_configPath(containerUserConfigPath())
{
    // Without a build area there is no result to listen for, and the fix is not offered.
    if (!builds)
        return;
    // Runs at the end of each build, so a later build that succeeds, or fails for another reason,
    // withdraws the offer. The raw log is searched as well, for a failure whose message is not in
    // the error line.
    connect(builds, &BuildArea::buildFinished, this, [this, builds] {
        setFixOffered(
            builds->outcome() == BuildOutcome::Failed &&
            (isRosettaFailure(builds->progress().errorLine()) || isRosettaFailure(builds->rawLog())));
    });
}

void BuilderArea::setFixOffered(bool offered)
{
    if (offered == m_rosettaFixOffered)
        return;
    m_rosettaFixOffered = offered;
    Q_EMIT rosettaFixOfferedChanged();
}

QCoro::Task<> BuilderArea::refreshStatus()
{
    // The await may outlast this object, so self is tested before a member is touched again. A
    // failed command keeps the last known status.
    QPointer<BuilderArea> self(this);
    const QStringList args{u"builder"_s, u"status"_s, u"--format"_s, u"json"_s};
    const CLIResult result = co_await m_context.console->runCommand(args);
    if (!self || result.exitCode != 0)
        co_return;
    const std::optional<BuilderStatus> status = builderStatusFrom(result.stdout.toUtf8());
    if (!status) {
        m_context.console->show(
            {std::nullopt, std::nullopt, std::nullopt,
             tr("The builder's status could not be read: the tool printed no JSON list.")});
        co_return;
    }
    if (*status != m_status) {
        m_status = *status;
        Q_EMIT statusChanged();
    }
}

QCoro::Task<> BuilderArea::run(QStringList args)
{
    QPointer<BuilderArea> self(this);
    const CLIResult result = co_await m_context.console->runCommand(std::move(args));
    // A refusal leaves the builder as it was and its message on the console.
    if (self && result.exitCode == 0)
        co_await self->refreshStatus();
}

QCoro::Task<> BuilderArea::start()
{
    return run({u"builder"_s, u"start"_s});
}

QCoro::Task<> BuilderArea::stop()
{
    return run({u"builder"_s, u"stop"_s});
}

QCoro::Task<> BuilderArea::deleteBuilder(bool force)
{
    QStringList args{u"builder"_s, u"delete"_s};
    if (force)
        args << u"--force"_s;
    return run(args);
}

QCoro::Task<> BuilderArea::turnOffRosetta()
{
    QPointer<BuilderArea> self(this);
    const QString label = tr("Turn Off Rosetta for Builds");
    QString backup;
    QString problem;
    // The file comes first: when it cannot be changed, the builder is left alone and the offer
    // stays.
    if (!turnOffBuildRosetta(m_configPath, &backup, &problem)) {
        m_context.console->record(ConsoleEntry::note(
            label, QString(),
            tr("%1 was left as it was: %2").arg(QDir::toNativeSeparators(m_configPath), problem)));
        co_return;
    }
    const QString saved =
        backup.isEmpty()
            ? tr("Wrote rosetta = false to [build] in %1.").arg(QDir::toNativeSeparators(m_configPath))
            : tr("Wrote rosetta = false to [build] in %1 (the old file is %2).")
                  .arg(QDir::toNativeSeparators(m_configPath), QDir::toNativeSeparators(backup));
    m_context.console->record(ConsoleEntry::note(label, saved, QString()));
    // Withdrawn before the await, while this object still exists.
    setFixOffered(false);
    // Forced, because the builder may be running and has to go either way: the setting matters
    // when a builder is created.
    co_await deleteBuilder(true);
    if (self) {
        const QString output = saved + u"\n"_s +
                               tr("The builder was deleted; the next build creates it without Rosetta once "
                                  "`container system start` has read the file.");
        m_context.console->show({std::nullopt, output, std::nullopt, QString()});
    }
}

} // namespace moorline
