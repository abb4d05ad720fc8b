#include "support/LocalRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace moorline::test {

namespace {

QString scriptPath()
{
    return QStringLiteral(MOORLINE_FIXTURES_DIR "/../support/registry/start-registry.sh");
}

// Whether the process is one the start script launched (guards against a reused pid).
bool isRegistryProcess(qint64 pid)
{
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = cmdline.readAll();
    return text.contains("docker-registry") || text.contains("token-server.py") ||
           text.contains("start-registry.sh");
}

bool isGone(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

LocalRegistry::LocalRegistry()
{
    // A second try covers a free port taken by another process before a server could bind it.
    for (int attempt = 0; attempt < 2 && m_skipReason.isEmpty(); ++attempt) {
        if (start())
            break;
    }
}

bool LocalRegistry::start()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QProcess start;
    start.start(u"bash"_s,
                {scriptPath(), m_folder->path(), QString::number(QCoreApplication::applicationPid())});
    if (!start.waitForFinished(60000)) {
        m_failure = u"the start script did not finish"_s;
        start.kill();
        start.waitForFinished();
        return false;
    }
    const QString errors = QString::fromUtf8(start.readAllStandardError());
    if (start.exitCode() == 2) {
        m_skipReason = errors.trimmed();
        return false;
    }
    if (start.exitCode() != 0) {
        m_failure = errors;
        return false;
    }
    for (const QByteArray &line : start.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        QString value = QString::fromUtf8(line.mid(equals + 1));
        if (value.startsWith(u'"') && value.endsWith(u'"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        m_values.insert(QString::fromUtf8(line.left(equals)), value);
    }
    for (const QString &pid : m_values.value(u"PIDS"_s).split(u' ', Qt::SkipEmptyParts))
        m_pids.append(pid.toLongLong());
    if (m_values.contains(u"WATCHDOG_PID"_s))
        m_pids.append(m_values.value(u"WATCHDOG_PID"_s).toLongLong());
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(m_values.value(u"CA_CERT"_s));
    QSslConfiguration::setDefaultConfiguration(config);
    m_running = !m_pids.isEmpty();
    return m_running;
}

LocalRegistry::~LocalRegistry()
{
    for (const qint64 pid : m_pids) {
        if (!isGone(pid) && isRegistryProcess(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    for (const qint64 pid : m_pids) {
        for (int i = 0; i < 100 && !isGone(pid); ++i)
            QThread::msleep(20);
        if (!isGone(pid) && isRegistryProcess(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

QString LocalRegistry::host(const QString &urlKey) const
{
    const QUrl url(value(urlKey));
    return url.host() + u':' + QString::number(url.port());
}

void LocalRegistry::setTokenMode(const QString &mode) const
{
    QFile file(value(u"TOKEN_MODE_FILE"_s));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(mode.toUtf8());
}

QStringList LocalRegistry::tokenRequests() const
{
    QFile file(value(u"TOKEN_REQUEST_LOG"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

} // namespace moorline::test
