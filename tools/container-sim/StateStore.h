#pragma once

#include <QJsonObject>
#include <QString>

namespace sim {

// The stand-in's whole state: one JSON file in the application root, next to the
// folders the real tool keeps there (containers/, snapshots/, volumes/, kernels/...).
// Readers load the file without locking (writers replace it atomically); writers hold an
// exclusive lock on a side file from their read until their write, so parallel
// invocations never lose each other's changes.
class StateStore {
  public:
    // CONTAINER_APP_ROOT, else <GenericDataLocation>/com.apple.container.
    static QString resolveAppRoot();

    explicit StateStore(const QString &root);
    ~StateStore();
    StateStore(const StateStore &) = delete;
    StateStore &operator=(const StateStore &) = delete;

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const { return m_root + u'/' + relative; }

    void load();
    void beginUpdate();
    void save();
    // Gives up the lock taken by beginUpdate (before waiting on a user, for example).
    void endUpdate();

    // Empties the state (the next save writes an empty one).
    void clear() { m_data = {}; }

    // The top-level maps ("containers", "images", "imageData", "volumes", "networks") and
    // their entries; a missing entry reads as an empty object.
    QJsonObject section(const QString &name) const { return m_data.value(name).toObject(); }
    QJsonObject record(const QString &sectionName, const QString &key) const
    {
        return section(sectionName).value(key).toObject();
    }
    bool hasRecord(const QString &sectionName, const QString &key) const
    {
        return section(sectionName).contains(key);
    }
    void putRecord(const QString &sectionName, const QString &key, const QJsonValue &value);
    void removeRecord(const QString &sectionName, const QString &key);

    QString serviceState() const; // "running", "unregistered" or "not-responding"
    bool serviceRunning() const { return serviceState() == QLatin1String("running"); }
    void setServiceState(const QString &state);
    QString kernel() const; // the default kernel's file name in kernels/; empty when none is set
    void setKernel(const QString &name);
    int nextCounter(const QString &name);

  private:
    void setSection(const QString &name, const QJsonObject &value) { m_data.insert(name, value); }

    QString m_root;
    QJsonObject m_data;
    int m_lockFd = -1;
};

} // namespace sim
