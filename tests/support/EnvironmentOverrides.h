#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace moorline::test {

// Environment variables changed for a while: on destruction each one gets back the value (or
// the absence) it had before this object first touched it, the latest touched first.
class EnvironmentOverrides {
  public:
    EnvironmentOverrides() = default;
    ~EnvironmentOverrides();
    EnvironmentOverrides(const EnvironmentOverrides &) = delete;
    EnvironmentOverrides &operator=(const EnvironmentOverrides &) = delete;

    void set(const char *name, const QByteArray &value);
    void unset(const char *name);
    // Leaves the variable as it is now but restores it on destruction, whoever changes it meanwhile.
    void keep(const char *name);

  private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved; // name, value before
};

} // namespace moorline::test
