#include "support/TestSupport.h"

#include "cli/ContainerCLI.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace moorline::test {

namespace {
const char *const homeVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                     "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
}

TempHome::TempHome()
{
    for (const char *name : homeVariables)
        m_saved.append({name, qgetenv(name)});
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    QDir(m_dir.path()).mkpath(QStringLiteral(".runtime"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home + "/.runtime");
    // QSettings fixes its folder at its first use in a process: point it at this home too.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, m_dir.path() + QStringLiteral("/.config"));
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString TempHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/.local/share");
}

QString fixturePath(const QString &relative)
{
    return QStringLiteral(MOORLINE_FIXTURES_DIR "/") + relative;
}

QByteArray readFixture(const QString &relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

QString simToolPath()
{
    return QStringLiteral(CONTAINER_SIM_PATH);
}

void setSimKernel(ContainerCLI &tool, const QString &folder)
{
    QFile kernel(folder + QStringLiteral("/vmlinux"));
    ASSERT_TRUE(kernel.open(QIODevice::WriteOnly));
    kernel.write("kernel");
    kernel.close();
    const QStringList set{QStringLiteral("system"), QStringLiteral("kernel"), QStringLiteral("set"),
                          QStringLiteral("--binary"), kernel.fileName()};
    const CLIResult result = await(tool.run(set));
    ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
}

QString writeScript(const QString &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

} // namespace moorline::test
