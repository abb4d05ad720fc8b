#include "support/TemporaryHome.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace moorline::bench {

TemporaryHome::TemporaryHome() : m_dir(QDir::tempPath() + QStringLiteral("/moorline-bench-XXXXXX"))
{
    if (!m_dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(m_dir.errorString()));
        std::exit(2);
    }
    setVariable("HOME", m_dir.path());
    const std::pair<const char *, const char *> folders[] = {{"XDG_DATA_HOME", "/.local/share"},
                                                             {"XDG_CONFIG_HOME", "/.config"},
                                                             {"XDG_CACHE_HOME", "/.cache"},
                                                             {"XDG_STATE_HOME", "/.local/state"}};
    for (const auto &[name, relative] : folders) {
        const QString folder = m_dir.path() + QLatin1String(relative);
        QDir().mkpath(folder);
        setVariable(name, folder);
    }
}

TemporaryHome::~TemporaryHome()
{
    for (const auto &[name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

void TemporaryHome::setVariable(const char *name, const QString &value)
{
    const QByteArray key(name);
    if (m_saved.find(key) == m_saved.end())
        m_saved[key] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value.toLocal8Bit());
}

} // namespace moorline::bench
