#pragma once

#include "cli/RunOptions.h"
#include "state/build/BuildProgress.h"
#include "state/window/AreaContext.h"

#include <QDateTime>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace moorline {

class ImagesArea;

// A secret a build may read: its value comes from an environment variable or a file and is
// never handled by the app, only named.
struct BuildSecret {
    QString id;
    QString environmentVariable; // one of these two
    QString file;

    bool operator==(const BuildSecret &) const = default;
};

// What one build is asked to do.
struct BuildRequest {
    QString contextFolder;
    QString dockerfile; // empty: the tool finds Dockerfile or Containerfile in the context
    QStringList tags;
    QStringList buildArguments; // KEY=VALUE
    QString target;
    QStringList platforms;
    bool noCache = false;
    bool pull = false;
    QStringList labels; // KEY=VALUE
    QList<BuildSecret> secrets;
    int builderCpus = 0;   // 0: the tool's default
    QString builderMemory; // empty: the tool's default

    bool operator==(const BuildRequest &) const = default;
};

// The tool's arguments for a request; always plain progress, whatever stderr is.
QStringList buildArguments(const BuildRequest &request);

enum class BuildOutcome { None, Running, Succeeded, Failed, Cancelled };

// The build the window runs: its live steps and raw log, cancel, and the image list reloaded
// after it. The build lives here, not in a sheet, so a sheet can close and open again.
class BuildArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBuilding READ isBuilding NOTIFY isBuildingChanged)
    Q_PROPERTY(moorline::BuildOutcome outcome READ outcome NOTIFY outcomeChanged)

  public:
    // How long a cancelled build may take to end before it is stopped for good.
    static constexpr std::chrono::milliseconds cancelGracePeriod{10000};
    // The tool can print faster than its lines are read: what arrived waits, and is read a
    // slice at a time, a short pause between slices, so the window's thread never stays in the
    // reader long (a build printing 100,000 lines keeps the window responsive).
    static constexpr qsizetype readSliceChars = 16 * 1024;
    static constexpr std::chrono::milliseconds readPause{1};

    BuildArea(AreaContext context, ImagesArea *images, QObject *parent = nullptr);

    bool isBuilding() const { return m_isBuilding; }
    BuildOutcome outcome() const { return m_outcome; }
    const BuildProgress &progress() const { return m_progress; }
    const QString &rawLog() const { return m_rawLog; }
    // What the last build was asked to do.
    const BuildRequest &request() const { return m_request; }
    // The tags the last successful build printed.
    const QStringList &builtTags() const { return m_builtTags; }

    // Runs the build (one at a time: a second request while one runs is refused in the console).
    QCoro::Task<> build(BuildRequest request);
    // Asks the running build to stop (one SIGINT; after the grace period it is killed).
    void cancel();

  Q_SIGNALS:
    void isBuildingChanged();
    void outcomeChanged();
    // New text in the raw log or a changed step.
    void progressChanged();
    // A build has ended (outcome, progress and raw log tell how): what it was asked, when it
    // began and how long it ran.
    void buildFinished(const moorline::BuildRequest &request, const QDateTime &started, qint64 durationMs);

  private:
    void take(const QString &chunk);
    // Reads one slice of what waits into the raw log and the steps.
    void readSlice();

    AreaContext m_context;
    ImagesArea *m_images;
    BuildRequest m_request;
    BuildProgress m_progress;
    QString m_rawLog;
    QString m_waiting;         // arrived, not read yet, from m_waitingFrom on
    qsizetype m_waitingFrom = 0;
    QTimer *m_reading;
    QStringList m_builtTags;
    std::shared_ptr<RunCancellation> m_cancellation;
    Q_OBJECT_BINDABLE_PROPERTY(BuildArea, bool, m_isBuilding, &BuildArea::isBuildingChanged)
    Q_OBJECT_BINDABLE_PROPERTY(BuildArea, BuildOutcome, m_outcome, &BuildArea::outcomeChanged)
};

} // namespace moorline
