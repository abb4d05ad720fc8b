#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace moorline::test {

TempHome::TempHome() : m_dir(QDir::tempPath() + u"/moorline-home-XXXXXX"_s)
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary home: %s", qPrintable(m_dir.errorString()));
    setVariable("HOME", m_dir.path());
    const std::pair<const char *, QString> folders[] = {{"XDG_DATA_HOME", u"/.local/share"_s},
                                                        {"XDG_CONFIG_HOME", u"/.config"_s},
                                                        {"XDG_CACHE_HOME", u"/.cache"_s},
                                                        {"XDG_STATE_HOME", u"/.local/state"_s},
                                                        {"XDG_RUNTIME_DIR", u"/.runtime"_s}};
    for (const auto &[name, relative] : folders) {
        QDir().mkpath(m_dir.path() + relative);
        setVariable(name, m_dir.path() + relative);
    }
    // The runtime folder must be the user's alone, or Qt warns about it.
    QFile::setPermissions(m_dir.path() + u"/.runtime"_s,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSettings fixes its folder at its first use in a process: point it at this home too.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, m_dir.path() + u"/.config"_s);
}

QString TempHome::dataHome() const
{
    return m_dir.path() + u"/.local/share"_s;
}

void TempHome::setVariable(const char *name, const QString &value)
{
    m_variables.set(name, QFile::encodeName(value));
}

} // namespace moorline::test
