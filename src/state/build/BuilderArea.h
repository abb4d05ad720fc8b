#pragma once

#include "state/window/AreaContext.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

namespace moorline {

class BuildArea;

// The builder container as `builder status --format json` shows it.
struct BuilderStatus {
    bool exists = false;
    QString state; // "running", "stopped", … as the tool wrote it
    QString cpus;
    QString memory; // ready for display
    QString image;

    bool isStopped() const { return state.compare(u"stopped", Qt::CaseInsensitive) == 0; }
    friend bool operator==(const BuilderStatus &, const BuilderStatus &) = default;
};

// Reads `builder status --format json`: `[]` is no builder; none when the text is not that.
std::optional<BuilderStatus> builderStatusFrom(const QByteArray &json);

// The builder the tool's builds run in: its status, start, stop and delete, and the fix for a
// build that failed because the builder could not have Rosetta.
class BuilderArea : public QObject {
    Q_OBJECT
  public:
    BuilderArea(AreaContext context, BuildArea *builds, QObject *parent = nullptr);

    const BuilderStatus &status() const { return m_status; }
    // Whether the last build failed for want of Rosetta: the fix is worth offering.
    bool rosettaFixOffered() const { return m_rosettaFixOffered; }
    // Where the fix writes: the user's config.toml.
    QString configPath() const { return m_configPath; }
    void setConfigPath(const QString &path) { m_configPath = path; }

    QCoro::Task<> refreshStatus();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // `builder delete`; force is needed (and should be asked for) when it is not stopped.
    QCoro::Task<> deleteBuilder(bool force);
    // Sets `[build] rosetta = false` in config.toml (the old file copied beside it) and deletes
    // the builder, so the next build creates it without Rosetta.
    QCoro::Task<> turnOffRosetta();

  Q_SIGNALS:
    void statusChanged();
    void rosettaFixOfferedChanged();

  private:
    QCoro::Task<> run(QStringList args);
    void setFixOffered(bool offered);

    AreaContext m_context;
    BuilderStatus m_status;
    QString m_configPath;
    bool m_rosettaFixOffered = false;
};

} // namespace moorline
