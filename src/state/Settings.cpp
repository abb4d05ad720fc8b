#include "state/Settings.h"

#include <QSettings>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QSettings store()
{
    return QSettings(u"Moorline"_s, u"Moorline"_s);
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

Settings::Settings(QObject *parent) : QObject(parent) {}

QSet<QString> Settings::readTextSet(const QString &key) const
{
    const QVariant value = store().value(key);
    // The INI backend stores a one-element list as a plain text and an empty list as
    // an empty text; both read back as lists here.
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

bool Settings::writeTextSet(const QString &key, const QSet<QString> &keys)
{
    QSettings settings = store();
    const QStringList list = sorted(keys);
    const bool changed = !settings.contains(key) || readTextSet(key) != keys;
    settings.setValue(key, list);
    return changed;
}

std::optional<QSet<QString>> Settings::lastRunningContainers() const
{
    if (!store().contains(lastRunningContainersKey))
        return std::nullopt;
    return readTextSet(lastRunningContainersKey);
}

void Settings::setLastRunningContainers(const QSet<QString> &keys)
{
    if (writeTextSet(lastRunningContainersKey, keys))
        Q_EMIT lastRunningContainersChanged();
}

QSet<QString> Settings::autoStartContainers() const
{
    return readTextSet(autoStartContainersKey);
}

void Settings::setAutoStartContainers(const QSet<QString> &keys)
{
    if (writeTextSet(autoStartContainersKey, keys))
        Q_EMIT autoStartContainersChanged();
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
    store().setValue(kernelBinaryPathKey, path);
    Q_EMIT kernelBinaryPathChanged();
}

} // namespace moorline
