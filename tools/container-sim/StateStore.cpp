#include "StateStore.h"

#include "Cli.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {
const auto stateFileName = u"sim-state.json"_s;
const auto lockFileName = u".sim-state.lock"_s;
} // namespace

QString StateStore::resolveAppRoot()
{
    QString root = envString("CONTAINER_APP_ROOT");
    if (root.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        root = base + u"/com.apple.container"_s;
    }
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return QDir::cleanPath(QDir(root).absolutePath());
}

StateStore::StateStore(const QString &root) : m_root(root) {}

StateStore::~StateStore()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void StateStore::load()
{
    QFile file(path(stateFileName));
    m_data = {};
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(u"the state file %1 is damaged: %2"_s.arg(file.fileName(), error.errorString()));
    m_data = doc.object();
}

void StateStore::beginUpdate()
{
    if (m_lockFd < 0) {
        if (!QDir().mkpath(m_root))
            fail(u"cannot create the application root %1"_s.arg(m_root));
        const QByteArray lockPath = QFile::encodeName(path(lockFileName));
        m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_lockFd < 0)
            fail(u"cannot open the state lock %1: %2"_s.arg(path(lockFileName),
                                                            QString::fromLocal8Bit(strerror(errno))));
        int rc;
        do {
            rc = ::flock(m_lockFd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            fail(u"cannot lock the state: %1"_s.arg(QString::fromLocal8Bit(strerror(errno))));
    }
    load();
}

void StateStore::save()
{
    QSaveFile file(path(stateFileName));
    if (!file.open(QIODevice::WriteOnly))
        fail(u"cannot write the state file %1: %2"_s.arg(file.fileName(), file.errorString()));
    file.write(QJsonDocument(m_data).toJson(QJsonDocument::Compact));
    if (!file.commit())
        fail(u"cannot write the state file %1: %2"_s.arg(file.fileName(), file.errorString()));
}

void StateStore::endUpdate()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

QString StateStore::serviceState() const
{
    const QString state = m_data.value(u"service"_s).toString();
    return state.isEmpty() ? u"unregistered"_s : state;
}

void StateStore::putRecord(const QString &sectionName, const QString &key, const QJsonValue &value)
{
    QJsonObject all = section(sectionName);
    all.insert(key, value);
    setSection(sectionName, all);
}

void StateStore::removeRecord(const QString &sectionName, const QString &key)
{
    QJsonObject all = section(sectionName);
    all.remove(key);
    setSection(sectionName, all);
}

void StateStore::setServiceState(const QString &state)
{
    m_data.insert(u"service"_s, state);
}

QString StateStore::kernel() const
{
    return m_data.value(u"kernel"_s).toString();
}

void StateStore::setKernel(const QString &name)
{
    m_data.insert(u"kernel"_s, name);
}

int StateStore::nextCounter(const QString &name)
{
    QJsonObject counters = m_data.value(u"counters"_s).toObject();
    const int value = counters.value(name).toInt(0) + 1;
    counters.insert(name, value);
    m_data.insert(u"counters"_s, counters);
    return value;
}

} // namespace sim
