#pragma once

#include "support/EnvironmentOverrides.h"

#include <QString>
#include <QTemporaryDir>

namespace moorline::test {

// A temporary HOME with its own XDG folders (data, config, cache, state, runtime) for one test
// or benchmark, so settings and application data never touch the real user's; QSettings is
// pointed at it too. Every variable it set has its old value back on destruction.
class TempHome {
  public:
    TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    // The application-data folder under this home ($XDG_DATA_HOME).
    QString dataHome() const;
    // Sets a variable for the lifetime of this home.
    void setVariable(const char *name, const QString &value);

  private:
    QTemporaryDir m_dir;
    EnvironmentOverrides m_variables; // declared after the folder: restored before it goes
};

} // namespace moorline::test
