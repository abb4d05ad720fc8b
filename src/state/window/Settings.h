#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The application's persistent settings (QSettings, organisation and application
// "Moorline"); every key is named here and nowhere else.
class Settings : public QObject {
    Q_OBJECT
  public:
    static inline const QString lastRunningContainersKey = QStringLiteral("LastRunningContainers");
    static inline const QString autoStartContainersKey = QStringLiteral("AutoStartContainers");
    static inline const QString kernelBinaryPathKey = QStringLiteral("KernelBinaryPath");

    explicit Settings(QObject *parent = nullptr);

    // Containers that were running at the last remembering reload; none when never written.
    std::optional<QSet<QString>> lastRunningContainers() const;
    void setLastRunningContainers(const QSet<QString> &keys);

    QSet<QString> autoStartContainers() const;
    void setAutoStartContainers(const QSet<QString> &keys);

    QString kernelBinaryPath() const;
    void setKernelBinaryPath(const QString &path);

  Q_SIGNALS:
    void lastRunningContainersChanged();
    void autoStartContainersChanged();
    void kernelBinaryPathChanged();

  private:
    // A stored list of texts; anything else reads as empty.
    QSet<QString> readTextSet(const QString &key) const;
    bool writeTextSet(const QString &key, const QSet<QString> &keys);
};

} // namespace moorline
