#include "state/window/Settings.h"

#include "state/window/DeferredStart.h"

#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QSettings store()
{
    return QSettings(u"Moorline"_s, u"Moorline"_s);
}

// QSettings takes a lock file next to the settings before it writes them. A writer killed
// between creating that file and writing its process id into it leaves an empty lock, which
// Qt treats as held until it is 30 s old: the next write would stall the app that long.
// Taking the lock and giving it back with a short staleness clears such a leftover first.
// Qt takes a lock as stale when its process is gone or, failing that, when it is older than
// the staleness: the settings are held locked only for the few milliseconds of a write.
void clearAbandonedLock(const QSettings &settings)
{
    const QString lockPath = settings.fileName() + u".lock"_s;
    if (!QFile::exists(lockPath))
        return; // the usual case, and every case where the settings take no lock file
    QLockFile lock(lockPath);
    lock.setStaleLockTime(std::chrono::milliseconds(200));
    if (lock.tryLock(std::chrono::milliseconds(1000)))
        lock.unlock();
}

// A set as the file keeps it: a sorted list, or an empty text for an empty set (the INI
// backend would write an empty list as "@Invalid()", which no reader takes for a list).
QVariant storedValue(const QSet<QString> &set)
{
    if (set.isEmpty())
        return QString();
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Values written on a thread of their own, one after the other in the order given. Until a
// value is in the file, this process reads it from here.
class BackgroundWrites {
  public:
    // Never destroyed: a write may still run while the process ends its statics.
    static BackgroundWrites &instance()
    {
        static auto *writes = new BackgroundWrites;
        return *writes;
    }

    std::optional<QSet<QString>> pending(const QString &key) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_pending.constFind(key);
        if (found == m_pending.constEnd())
            return std::nullopt;
        return found->second;
    }

    void write(const QString &key, const QSet<QString> &set)
    {
        quint64 number = 0;
        {
            QMutexLocker lock(&m_mutex);
            number = ++m_written;
            m_pending.insert(key, {number, set});
        }
        startAfterAMoment(m_thread, [this, key, number, set] {
            {
                QSettings settings = store();
                clearAbandonedLock(settings);
                settings.setValue(key, storedValue(set));
            } // written back here
            QMutexLocker lock(&m_mutex);
            if (const auto found = m_pending.constFind(key);
                found != m_pending.constEnd() && found->first == number)
                m_pending.erase(found);
        });
    }

    void wait()
    {
        startWaitingJobs();
        m_thread.waitForDone();
    }

  private:
    BackgroundWrites() { m_thread.setMaxThreadCount(1); }

    mutable QMutex m_mutex;
    QHash<QString, std::pair<quint64, QSet<QString>>> m_pending; // by key: write number, value
    quint64 m_written = 0;
    QThreadPool m_thread;
};

// A stored list of texts; anything else reads as empty. The INI backend stores a one-element
// list as a plain text, and storedValue an empty set as an empty text; both read back as sets here.
QSet<QString> textSet(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.isEmpty() ? QSet<QString>() : QSet<QString>{text};
    }
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return QSet<QString>(list.cbegin(), list.cend());
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QSet<QString> set;
        for (const QVariant &element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return {};
            set.insert(element.toString());
        }
        return set;
    }
    return {};
}

} // namespace

Settings::Settings(QObject *parent) : QObject(parent) {}

Settings::~Settings()
{
    waitForWrites();
}

void Settings::waitForWrites()
{
    BackgroundWrites::instance().wait();
}

bool Settings::writeTextSet(const QString &key, const QSet<QString> &keys)
{
    QSettings settings = store();
    if (settings.contains(key) && textSet(settings.value(key)) == keys)
        return false; // the file is left as it is
    write(settings, key, storedValue(keys));
    return true;
}

void Settings::write(QSettings &settings, const QString &key, const QVariant &value)
{
    clearAbandonedLock(settings);
    settings.setValue(key, value);
    Q_EMIT written(key);
}

std::optional<QSet<QString>> Settings::lastRunningContainers() const
{
    if (auto pending = BackgroundWrites::instance().pending(lastRunningContainersKey))
        return pending;
    const QSettings settings = store();
    if (!settings.contains(lastRunningContainersKey))
        return std::nullopt;
    return textSet(settings.value(lastRunningContainersKey));
}

void Settings::setLastRunningContainers(const QSet<QString> &keys)
{
    if (lastRunningContainers() == keys)
        return; // the file is left as it is
    BackgroundWrites::instance().write(lastRunningContainersKey, keys);
    Q_EMIT written(lastRunningContainersKey);
    Q_EMIT lastRunningContainersChanged();
}

QSet<QString> Settings::autoStartContainers() const
{
    return textSet(store().value(autoStartContainersKey));
}

void Settings::setAutoStartContainers(const QSet<QString> &keys)
{
    if (writeTextSet(autoStartContainersKey, keys))
        Q_EMIT autoStartContainersChanged();
}

QSet<QString> Settings::containersToStartAgain() const
{
    return textSet(store().value(containersToStartAgainKey));
}

void Settings::setContainersToStartAgain(const QSet<QString> &keys)
{
    writeTextSet(containersToStartAgainKey, keys);
}

QString Settings::kernelBinaryPath() const
{
    const QVariant value = store().value(kernelBinaryPathKey);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void Settings::setKernelBinaryPath(const QString &path)
{
    if (kernelBinaryPath() == path && store().contains(kernelBinaryPathKey))
        return;
    QSettings settings = store();
    write(settings, kernelBinaryPathKey, path);
    Q_EMIT kernelBinaryPathChanged();
}

double Settings::consoleShare() const
{
    bool isNumber = false;
    const double share = store().value(consoleShareKey).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(share))
        return defaultConsoleShare;
    return std::clamp(share, minimumConsoleShare, maximumConsoleShare);
}

void Settings::setConsoleShare(double share)
{
    if (!std::isfinite(share))
        return;
    share = std::clamp(share, minimumConsoleShare, maximumConsoleShare);
    QSettings settings = store();
    if (settings.contains(consoleShareKey) && consoleShare() == share)
        return;
    write(settings, consoleShareKey, share);
    Q_EMIT consoleShareChanged();
}

bool Settings::consoleExpanded() const
{
    return store().value(consoleExpandedKey).toBool();
}

void Settings::setConsoleExpanded(bool expanded)
{
    QSettings settings = store();
    if (settings.contains(consoleExpandedKey) && consoleExpanded() == expanded)
        return;
    write(settings, consoleExpandedKey, expanded);
}

} // namespace moorline
