#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace moorline {

// The scripts something still needs (a run that has not mounted its script yet, a sheet that
// holds a prepared one). The orphan sweep leaves a protected path alone, and also every path
// that was protected at any time after the sweep's container list began: a script released
// meanwhile may belong to a container that list does not show.
class EntrypointScriptGuard {
  public:
    // What a sweep remembers when its list begins.
    using SweepMark = quint64;

    void protect(const QString &path) { ++m_counts[path]; }
    void release(const QString &path)
    {
        auto it = m_counts.find(path);
        if (it == m_counts.end())
            return;
        if (--it.value() <= 0) {
            m_counts.erase(it);
            m_releasedAt.insert(path, ++m_releases);
        }
    }
    bool isProtected(const QString &path) const { return m_counts.contains(path); }

    // Taken before a sweep's list starts.
    SweepMark sweepMark() const { return m_releases; }
    // Whether the path is protected now or was released after the mark was taken.
    bool protectedSince(const QString &path, SweepMark mark) const
    {
        return isProtected(path) || m_releasedAt.value(path, 0) > mark;
    }

  private:
    QHash<QString, int> m_counts;
    // The number of the release that ended each path's last protection.
    QHash<QString, SweepMark> m_releasedAt;
    SweepMark m_releases = 0;
};

// One protection of a script, shared by its copies and released when the last copy goes, so
// every path that takes one gives it back exactly once. Empty: no script.
class ProtectedScript {
  public:
    ProtectedScript() = default;
    ProtectedScript(std::shared_ptr<EntrypointScriptGuard> guard, const QString &path)
        : m_path(path), m_hold(std::make_shared<const Hold>(std::move(guard), path))
    {
    }

    const QString &path() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }

  private:
    struct Hold {
        Hold(std::shared_ptr<EntrypointScriptGuard> guard, QString path)
            : guard(std::move(guard)), path(std::move(path))
        {
            this->guard->protect(this->path);
        }
        ~Hold() { guard->release(path); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

        std::shared_ptr<EntrypointScriptGuard> guard;
        QString path;
    };

    QString m_path;
    std::shared_ptr<const Hold> m_hold;
};

} // namespace moorline
