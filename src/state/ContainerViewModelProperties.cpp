/*
 * Implements the write side of the view model's observable state. A setter compares, stores and
 * then emits, in that order, so a directly connected slot that calls the getter already sees the
 * new value. The early return also ends feedback loops: a view that writes back the value it was
 * just told about causes no second signal. Code inside the class uses these setters too; the
 * entrypoint functions, for example, report their errors through setLastError.
 */
#include "state/ContainerViewModel.h"

// The setters of the observable properties: each notifies only on a real change
// (lists compare element-wise).

using namespace Qt::StringLiterals;

namespace moorline {

void ContainerViewModel::setContainers(const QList<ContainerListItem> &value)
{
    // Order counts: replacing the rows A, B by B, A is a change, although the same containers are
    // listed. Lists of different length are unequal without a look at the rows.
    if (m_containers == value)
        return;
    m_containers = value;
    // Slots of direct connections run inside this call, before the setter returns. One of them may
    // set the property again, so code added after the signal should not rely on value still
    // matching the member.
    Q_EMIT containersChanged();
}

void ContainerViewModel::setImages(const QList<ImageListItem> &value)
{
    if (m_images == value)
        return;
    m_images = value;
    Q_EMIT imagesChanged();
}

void ContainerViewModel::setVolumes(const QList<VolumeListItem> &value)
{
    if (m_volumes == value)
        return;
    m_volumes = value;
    Q_EMIT volumesChanged();
}

void ContainerViewModel::setNetworks(const QList<NetworkListItem> &value)
{
    if (m_networks == value)
        return;
    m_networks = value;
    Q_EMIT networksChanged();
}

void ContainerViewModel::setSnapshots(const QList<SnapshotItem> &value)
{
    if (m_snapshots == value)
        return;
    m_snapshots = value;
    Q_EMIT snapshotsChanged();
}

void ContainerViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void ContainerViewModel::setIsServiceRunning(bool value)
{
    // Repeated status checks stay quiet: starting from false, the calls true, true, false send two
    // signals, for the first and the last.
    if (m_isServiceRunning == value)
        return;
    m_isServiceRunning = value;
    Q_EMIT isServiceRunningChanged();
}

void ContainerViewModel::setLastCommand(const QString &value)
{
    if (m_lastCommand == value)
        return;
    m_lastCommand = value;
    Q_EMIT lastCommandChanged();
}

void ContainerViewModel::setLastOutput(const QString &value)
{
    if (m_lastOutput == value)
        return;
    m_lastOutput = value;
    Q_EMIT lastOutputChanged();
}

void ContainerViewModel::setLastError(const QString &value)
{
    // QString treats null and empty as equal, so setLastError(QString()) on an already empty text
    // sends nothing. After a real error the same call clears the text and tells the views.
    if (m_lastError == value)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void ContainerViewModel::setLastRawError(const QString &value)
{
    if (m_lastRawError == value)
        return;
    m_lastRawError = value;
    Q_EMIT lastRawErrorChanged();
}

void ContainerViewModel::setLogEntries(const QList<LogEntry> &value)
{
    // A log with one entry added differs in length, so the comparison ends early. Passing an equal
    // log costs a walk through the entries, unless both lists share their data.
    if (m_logEntries == value)
        return;
    m_logEntries = value;
    Q_EMIT logEntriesChanged();
}

void ContainerViewModel::setSearchQuery(const QString &value)
{
    if (m_searchQuery == value)
        return;
    m_searchQuery = value;
    Q_EMIT searchQueryChanged();
}

void ContainerViewModel::setDockerHubResults(const QList<DockerHubRepository> &value)
{
    if (m_dockerHubResults == value)
        return;
    m_dockerHubResults = value;
    Q_EMIT dockerHubResultsChanged();
}

void ContainerViewModel::setDockerHubError(const QString &value)
{
    if (m_dockerHubError == value)
        return;
    m_dockerHubError = value;
    Q_EMIT dockerHubErrorChanged();
}

void ContainerViewModel::setDockerHubInfo(const QString &value)
{
    if (m_dockerHubInfo == value)
        return;
    m_dockerHubInfo = value;
    Q_EMIT dockerHubInfoChanged();
}

void ContainerViewModel::setShowInstallPrompt(bool value)
{
    if (m_showInstallPrompt == value)
        return;
    m_showInstallPrompt = value;
    Q_EMIT showInstallPromptChanged();
}

void ContainerViewModel::setShowHomebrewPrompt(bool value)
{
    if (m_showHomebrewPrompt == value)
        return;
    m_showHomebrewPrompt = value;
    Q_EMIT showHomebrewPromptChanged();
}

void ContainerViewModel::setIsInstallingContainer(bool value)
{
    if (m_isInstallingContainer == value)
        return;
    m_isInstallingContainer = value;
    Q_EMIT isInstallingContainerChanged();
}

void ContainerViewModel::setShowInstallStatus(bool value)
{
    if (m_showInstallStatus == value)
        return;
    m_showInstallStatus = value;
    Q_EMIT showInstallStatusChanged();
}

void ContainerViewModel::setSelectedRegistry(moorline::RegistryOption value)
{
    if (m_selectedRegistry == value)
        return;
    m_selectedRegistry = value;
    Q_EMIT selectedRegistryChanged();
}

void ContainerViewModel::setCustomRegistryHost(const QString &value)
{
    if (m_customRegistryHost == value)
        return;
    m_customRegistryHost = value;
    Q_EMIT customRegistryHostChanged();
}

void ContainerViewModel::setIsPullingImage(bool value)
{
    if (m_isPullingImage == value)
        return;
    m_isPullingImage = value;
    Q_EMIT isPullingImageChanged();
}

void ContainerViewModel::setPullStatusText(const QString &value)
{
    if (m_pullStatusText == value)
        return;
    m_pullStatusText = value;
    Q_EMIT pullStatusTextChanged();
}

void ContainerViewModel::setIsRunningCommand(bool value)
{
    if (m_isRunningCommand == value)
        return;
    m_isRunningCommand = value;
    Q_EMIT isRunningCommandChanged();
}

void ContainerViewModel::setCommandStatusText(const QString &value)
{
    if (m_commandStatusText == value)
        return;
    m_commandStatusText = value;
    Q_EMIT commandStatusTextChanged();
}

void ContainerViewModel::setLastRunContainerName(const QString &value)
{
    // Running a second container under the same name sends no signal, so a view cannot count runs
    // by it.
    if (m_lastRunContainerName == value)
        return;
    m_lastRunContainerName = value;
    Q_EMIT lastRunContainerNameChanged();
}

} // namespace moorline
