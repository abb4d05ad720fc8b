#include "support/EnvironmentOverrides.h"

#include <QtGlobal>

#include <algorithm>

namespace moorline::test {

EnvironmentOverrides::~EnvironmentOverrides()
{
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        const auto &[name, value] = *saved;
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void EnvironmentOverrides::set(const char *name, const QByteArray &value)
{
    keep(name);
    qputenv(name, value);
}

void EnvironmentOverrides::unset(const char *name)
{
    keep(name);
    qunsetenv(name);
}

void EnvironmentOverrides::keep(const char *name)
{
    const bool known = std::any_of(m_saved.begin(), m_saved.end(),
                                   [name](const auto &saved) { return saved.first == name; });
    if (known)
        return;
    std::optional<QByteArray> before;
    if (qEnvironmentVariableIsSet(name))
        before = qgetenv(name);
    m_saved.emplace_back(QByteArray(name), std::move(before));
}

} // namespace moorline::test
