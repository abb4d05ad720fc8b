/*
 * Declares the central object that a user interface binds to. A property pairs a getter, a setter
 * and a signal without arguments, so a bound view rereads the value through the getter when the
 * signal fires. Many operations are coroutines that wait for a tool or a worker thread and then
 * report through these members, which is how a finished operation reaches the screen. Clock,
 * endpoints and platform actions come in through the constructor. No lock protects the members, so
 * they must be touched on the main thread alone. One guard object links script writing with the
 * script cleanup.
 */
#pragma once

#include "cli/CLIResult.h"
#include "records/ImageSearchRecords.h"
#include "records/ListRecords.h"
#include "records/SnapshotItem.h"
#include "state/Clock.h"
#include "state/Endpoints.h"
#include "state/LogEntry.h"
#include "state/Settings.h"
#include "json/JSONValue.h"
#include "json/PrettyPrint.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace moorline {

class PlatformActions;
class EntrypointScriptGuard;

// What a view model needs from outside; tests replace any of them.
struct ViewModelServices {
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    Endpoints endpoints = Endpoints::fromEnvironment();
    // Null unless the creator fills it in. A view model made with the default argument therefore
    // has no platform object, and code must allow for that before using it.
    std::shared_ptr<PlatformActions> platform; // supplied by the user interface
};

// The state of one main window: every list it shows, the flags that open prompts or
// disable buttons, the console fields and the command log, and every operation.
// Lives on the main thread; its asynchronous operations resume there.
class ContainerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QList<ContainerListItem> containers READ containers WRITE setContainers NOTIFY containersChanged)
    Q_PROPERTY(QList<ImageListItem> images READ images WRITE setImages NOTIFY imagesChanged)
    Q_PROPERTY(QList<VolumeListItem> volumes READ volumes WRITE setVolumes NOTIFY volumesChanged)
    Q_PROPERTY(QList<NetworkListItem> networks READ networks WRITE setNetworks NOTIFY networksChanged)
    Q_PROPERTY(QList<SnapshotItem> snapshots READ snapshots WRITE setSnapshots NOTIFY snapshotsChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(
        bool isServiceRunning READ isServiceRunning WRITE setIsServiceRunning NOTIFY isServiceRunningChanged)
    Q_PROPERTY(QString lastCommand READ lastCommand WRITE setLastCommand NOTIFY lastCommandChanged)
    Q_PROPERTY(QString lastOutput READ lastOutput WRITE setLastOutput NOTIFY lastOutputChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastRawError READ lastRawError WRITE setLastRawError NOTIFY lastRawErrorChanged)
    Q_PROPERTY(QList<LogEntry> logEntries READ logEntries WRITE setLogEntries NOTIFY logEntriesChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QList<DockerHubRepository> dockerHubResults READ dockerHubResults WRITE setDockerHubResults
                   NOTIFY dockerHubResultsChanged)
    Q_PROPERTY(
        QString dockerHubError READ dockerHubError WRITE setDockerHubError NOTIFY dockerHubErrorChanged)
    Q_PROPERTY(QString dockerHubInfo READ dockerHubInfo WRITE setDockerHubInfo NOTIFY dockerHubInfoChanged)
    Q_PROPERTY(bool showInstallPrompt READ showInstallPrompt WRITE setShowInstallPrompt NOTIFY
                   showInstallPromptChanged)
    Q_PROPERTY(bool showHomebrewPrompt READ showHomebrewPrompt WRITE setShowHomebrewPrompt NOTIFY
                   showHomebrewPromptChanged)
    Q_PROPERTY(bool isInstallingContainer READ isInstallingContainer WRITE setIsInstallingContainer NOTIFY
                   isInstallingContainerChanged)
    Q_PROPERTY(bool showInstallStatus READ showInstallStatus WRITE setShowInstallStatus NOTIFY
                   showInstallStatusChanged)
    Q_PROPERTY(moorline::RegistryOption selectedRegistry READ selectedRegistry WRITE setSelectedRegistry
                   NOTIFY selectedRegistryChanged)
    Q_PROPERTY(QString customRegistryHost READ customRegistryHost WRITE setCustomRegistryHost NOTIFY
                   customRegistryHostChanged)
    Q_PROPERTY(bool isPullingImage READ isPullingImage WRITE setIsPullingImage NOTIFY isPullingImageChanged)
    Q_PROPERTY(
        QString pullStatusText READ pullStatusText WRITE setPullStatusText NOTIFY pullStatusTextChanged)
    Q_PROPERTY(
        bool isRunningCommand READ isRunningCommand WRITE setIsRunningCommand NOTIFY isRunningCommandChanged)
    Q_PROPERTY(QString commandStatusText READ commandStatusText WRITE setCommandStatusText NOTIFY
                   commandStatusTextChanged)
    Q_PROPERTY(QString lastRunContainerName READ lastRunContainerName WRITE setLastRunContainerName NOTIFY
                   lastRunContainerNameChanged)

  public:
    static constexpr int logCapacity = 1000;

    // The services are taken by value, so the caller's struct may go away afterwards; the clock
    // and platform objects stay shared through their pointers. A given parent deletes this object
    // in the QObject manner, so such an instance must not also be owned elsewhere.
    explicit ContainerViewModel(ViewModelServices services = {}, QObject *parent = nullptr);
    // Has to be defined where EntrypointScriptGuard is a complete type, because the unique_ptr
    // member deletes it. Defaulting the destructor inside this header would not compile in a file
    // that knows the guard by its forward declaration alone.
    ~ContainerViewModel() override;

    const ViewModelServices &services() const { return m_services; }
    // Gives write access to the stored settings. No signal of this class reports a change made
    // this way, so a view that shows a setting has to be refreshed by other means.
    Settings &settings() { return m_settings; }

    // Command log and console.
    QCoro::Task<> runCommand(QStringList args, QString label);
    void appendLogEntry(const QString &command, const QString &output, const QString &error);
    void clearLogs();
    // Sets the four console fields to (command, output, error, friendly message) and logs the run.
    void recordRun(const QString &command, const QString &output, const QString &rawError,
                   const QString &friendlyError);
    // Records an outcome that is not a tool run: the error text is both raw and shown.
    void record(const QString &command, const QString &output, const QString &error);
    static QString errorMessage(qint32 exitCode, const QString &stderrText);

    // Decodes a tool's list output off the main thread; none when it is not a JSON array.
    QCoro::Task<std::optional<QList<JSONObject>>> decodeJSONObjectArray(QString text);

    // List reloads and the service.
    QCoro::Task<> refreshContainers(bool recordOutput, bool rememberRunning);
    // A QCoro task starts running at the call and goes on to its first suspension before the
    // caller gets control back. Dropping the task does not cancel it, so the work may outlive the
    // caller, and code after a co_await has to check that its object still exists.
    QCoro::Task<> refreshImages(bool recordOutput);
    QCoro::Task<> refreshVolumes(bool recordOutput);
    QCoro::Task<> refreshNetworks(bool recordOutput);
    QCoro::Task<> refreshAll();
    QCoro::Task<> checkServiceStatus();
    QCoro::Task<bool> waitForServiceRunning(int seconds);
    QCoro::Task<bool> startService();
    QCoro::Task<> stopService();
    QCoro::Task<> initialLoad();
    QCoro::Task<> autoStartContainers();
    void addAutoStart(const QString &key);
    void removeAutoStart(const QString &key);
    static bool statusTextShowsRunning(const QString &stdoutText, const QString &stderrText);

    // Entrypoint scripts.
    std::optional<QString> entrypointsDirectory();
    // Takes the list by value, because a reference held by a coroutine can dangle once it
    // suspends. Deletes scripts that no container in the list mounts and the guard does not
    // protect; if one container's mounts cannot be determined, it deletes nothing.
    QCoro::Task<> removeOrphanedEntrypointScripts(QList<ContainerListItem> containers);
    // Writes a script that simply runs the command it is given, with key deciding the file name.
    // Gives the path, or none with lastError set if the write fails.
    std::optional<QString> writeEntrypointScript(const QString &key);
    // Probes the image for its entrypoint script, strips the lines that change ownership and
    // writes the result to the folder. None means that no script was found, that it could not be
    // written or that the view model was destroyed meanwhile; in the last case lastError must not
    // be read.
    QCoro::Task<std::optional<QString>> createPatchedEntrypointScript(QString reference);
    // Runs a short-lived container from the image and reads the script from its standard output.
    // Leaves lastError alone, so the caller has to report a miss.
    QCoro::Task<std::optional<QString>> probeEntrypointScript(QString reference);
    // Keeps a script written for a run from being swept as orphaned until the run's
    // tool call has finished; release() (or destruction) ends the protection.
    EntrypointScriptGuard &entrypointScriptGuard() { return *m_scriptGuard; }

    // Snapshots.
    void refreshSnapshots();

  Q_SIGNALS:
    // Emitted when a background snapshot size measurement has been applied.
    void snapshotSizesApplied();

  public:
    // Observable properties; each setter notifies only on a real change.
    QList<ContainerListItem> containers() const { return m_containers; }
    // The list getters return a copy, which is cheap because QList shares its data until one side
    // changes. A caller that loops over its copy is not disturbed when a reload replaces the
    // member. Keep the copy in a variable when using iterators: two calls give two separate lists,
    // so begin() and end() would not belong together.
    QList<ImageListItem> images() const { return m_images; }
    QList<VolumeListItem> volumes() const { return m_volumes; }
    QList<NetworkListItem> networks() const { return m_networks; }
    QList<SnapshotItem> snapshots() const { return m_snapshots; }
    bool isLoading() const { return m_isLoading; }
    bool isServiceRunning() const { return m_isServiceRunning; }
    QString lastCommand() const { return m_lastCommand; }
    QString lastOutput() const { return m_lastOutput; }
    QString lastError() const { return m_lastError; }
    QString lastRawError() const { return m_lastRawError; }
    QList<LogEntry> logEntries() const { return m_logEntries; }
    QString searchQuery() const { return m_searchQuery; }
    QList<DockerHubRepository> dockerHubResults() const { return m_dockerHubResults; }
    QString dockerHubError() const { return m_dockerHubError; }
    QString dockerHubInfo() const { return m_dockerHubInfo; }
    bool showInstallPrompt() const { return m_showInstallPrompt; }
    bool showHomebrewPrompt() const { return m_showHomebrewPrompt; }
    bool isInstallingContainer() const { return m_isInstallingContainer; }
    bool showInstallStatus() const { return m_showInstallStatus; }
    moorline::RegistryOption selectedRegistry() const { return m_selectedRegistry; }
    QString customRegistryHost() const { return m_customRegistryHost; }
    bool isPullingImage() const { return m_isPullingImage; }
    QString pullStatusText() const { return m_pullStatusText; }
    bool isRunningCommand() const { return m_isRunningCommand; }
    QString commandStatusText() const { return m_commandStatusText; }
    QString lastRunContainerName() const { return m_lastRunContainerName; }

    void setContainers(const QList<ContainerListItem> &value);
    void setImages(const QList<ImageListItem> &value);
    void setVolumes(const QList<VolumeListItem> &value);
    void setNetworks(const QList<NetworkListItem> &value);
    void setSnapshots(const QList<SnapshotItem> &value);
    void setIsLoading(bool value);
    void setIsServiceRunning(bool value);
    void setLastCommand(const QString &value);
    void setLastOutput(const QString &value);
    void setLastError(const QString &value);
    void setLastRawError(const QString &value);
    void setLogEntries(const QList<LogEntry> &value);
    void setSearchQuery(const QString &value);
    void setDockerHubResults(const QList<DockerHubRepository> &value);
    void setDockerHubError(const QString &value);
    void setDockerHubInfo(const QString &value);
    void setShowInstallPrompt(bool value);
    void setShowHomebrewPrompt(bool value);
    void setIsInstallingContainer(bool value);
    void setShowInstallStatus(bool value);
    void setSelectedRegistry(moorline::RegistryOption value);
    void setCustomRegistryHost(const QString &value);
    void setIsPullingImage(bool value);
    void setPullStatusText(const QString &value);
    void setIsRunningCommand(bool value);
    void setCommandStatusText(const QString &value);
    void setLastRunContainerName(const QString &value);

  Q_SIGNALS:
    // The signals carry no value, so a slot calls the matching getter. With a queued connection it
    // may therefore see a newer value than the one that triggered the signal.
    void containersChanged();
    void imagesChanged();
    void volumesChanged();
    void networksChanged();
    void snapshotsChanged();
    void isLoadingChanged();
    void isServiceRunningChanged();
    void lastCommandChanged();
    void lastOutputChanged();
    void lastErrorChanged();
    void lastRawErrorChanged();
    void logEntriesChanged();
    void searchQueryChanged();
    void dockerHubResultsChanged();
    void dockerHubErrorChanged();
    void dockerHubInfoChanged();
    void showInstallPromptChanged();
    void showHomebrewPromptChanged();
    void isInstallingContainerChanged();
    void showInstallStatusChanged();
    void selectedRegistryChanged();
    void customRegistryHostChanged();
    void isPullingImageChanged();
    void pullStatusTextChanged();
    void isRunningCommandChanged();
    void commandStatusTextChanged();
    void lastRunContainerNameChanged();

  private:
    void rememberRunningContainers(const QList<ContainerListItem> &containers);
    // The list member, its change signal and the row builder come in as pointers, so one body can
    // serve lists of different record types. The builder is a plain function pointer and cannot
    // carry state; what it needs must be in the JSON object.
    template <typename Record>
    QCoro::Task<std::optional<QList<Record>>>
    reloadList(QList<Record> ContainerViewModel::*list, void (ContainerViewModel::*changed)(),
               QStringList args, QString commandText, bool recordOutput,
               Record (*builder)(const JSONObject &));

    ViewModelServices m_services;
    Settings m_settings;
    // entrypointScriptGuard() dereferences this without a check, so it has to be set during
    // construction and must not be reset later.
    std::unique_ptr<EntrypointScriptGuard> m_scriptGuard;

    QList<ContainerListItem> m_containers;
    QList<ImageListItem> m_images;
    QList<VolumeListItem> m_volumes;
    QList<NetworkListItem> m_networks;
    QList<SnapshotItem> m_snapshots;
    // Starts as false, so a first setIsLoading(false) changes nothing and sends no signal. A view
    // must read the initial state through the getter and not wait for a notification.
    bool m_isLoading = false;
    bool m_isServiceRunning = false;
    QString m_lastCommand;
    QString m_lastOutput;
    QString m_lastError;
    // The entrypoint functions report through setLastError alone, so after one of them fails this
    // field can still hold the raw text of an earlier run.
    QString m_lastRawError;
    QList<LogEntry> m_logEntries;
    QString m_searchQuery;
    QList<DockerHubRepository> m_dockerHubResults;
    QString m_dockerHubError;
    QString m_dockerHubInfo;
    bool m_showInstallPrompt = false;
    bool m_showHomebrewPrompt = false;
    bool m_isInstallingContainer = false;
    bool m_showInstallStatus = false;
    moorline::RegistryOption m_selectedRegistry = RegistryOption::DockerHub;
    QString m_customRegistryHost;
    bool m_isPullingImage = false;
    QString m_pullStatusText;
    bool m_isRunningCommand = false;
    QString m_commandStatusText;
    QString m_lastRunContainerName;
};

} // namespace moorline
