#pragma once

#include "state/build/BuildArea.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace moorline {

class CommandConsole;

// One build the window ran, as the history keeps it. Secrets are kept by id only: where their
// values came from is not written down.
struct BuildRecord {
    QString id; // unique within the history
    BuildRequest request;
    QDateTime started;
    qint64 durationMs = 0;
    BuildOutcome outcome = BuildOutcome::Failed;
    QString log;
    bool logShortened = false; // the log's start was let go beyond maxLogChars
};

// Every build the window ran, kept in a file under the app's data folder so it survives a
// restart. The file is replaced whole on every change (never half-written); the oldest builds
// go when there are more than maxBuilds or their logs pass maxTotalLogChars, and notice() says
// what went. A file that cannot be read is put aside, never overwritten.
class BuildHistory : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype maxBuilds = 100;
    static constexpr qsizetype maxLogChars = 1024 * 1024;
    static constexpr qsizetype maxTotalLogChars = 16 * 1024 * 1024;

    // The history of the user's data folder (build-history.json in moorlineDataDirectory()).
    static QString defaultPath();

    BuildHistory(QString path, CommandConsole *console, QObject *parent = nullptr);

    // The records a history file holds, newest first, without changing it; none when it cannot
    // be read (the window's history, reading it, says so and puts it aside).
    static std::optional<QList<BuildRecord>> readFile(const QString &path);

    // Newest first. The file is read on first use.
    const QList<BuildRecord> &records();
    // What the size limit let go since the history was opened, or empty.
    const QString &notice() const { return m_notice; }

    void add(BuildRecord record);
    void remove(const QStringList &ids);
    void clear();

    // The request that builds a record again with the same settings. Secrets, kept by id, are
    // read from the environment variable of that name, as the tool does for `--secret id=K`.
    static BuildRequest rebuildRequest(const BuildRecord &record);

  Q_SIGNALS:
    void changed();

  private:
    void ensureLoaded();
    void enforceLimits();
    void save();
    void report(const QString &message);

    QString m_path;
    CommandConsole *m_console;
    QList<BuildRecord> m_records;
    QString m_notice;
    qsizetype m_dropped = 0; // since the history was opened
    bool m_loaded = false;
};

} // namespace moorline
