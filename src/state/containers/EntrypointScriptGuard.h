#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace moorline {

// Scripts written for a run that has not yet mounted them. The orphan sweep leaves
// a protected path alone; the run releases it once its tool call has finished.
class EntrypointScriptGuard {
  public:
    void protect(const QString &path) { ++m_counts[path]; }
    void release(const QString &path)
    {
        auto it = m_counts.find(path);
        if (it != m_counts.end() && --it.value() <= 0)
            m_counts.erase(it);
    }
    bool isProtected(const QString &path) const { return m_counts.contains(path); }

  private:
    QHash<QString, int> m_counts;
};

} // namespace moorline
