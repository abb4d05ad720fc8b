#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace moorline::bench {

// A temporary HOME with its own XDG folders (data, config, cache, state), so a
// benchmark never touches the user's files. The previous values come back on destruction.
class TemporaryHome {
  public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }
    // Sets a variable for the lifetime of this object.
    void setVariable(const char *name, const QString &value);

  private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved; // name -> (was set, old value)
};

} // namespace moorline::bench
