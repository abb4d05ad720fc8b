#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace moorline {

// The application's persistent settings (QSettings, organisation and application
// "Moorline"); every key is named here and nowhere else.
class Settings : public QObject {
    Q_OBJECT
  public:
    static inline const QString lastRunningContainersKey = QStringLiteral("LastRunningContainers");
    static inline const QString autoStartContainersKey = QStringLiteral("AutoStartContainers");
    static inline const QString containersToStartAgainKey = QStringLiteral("ContainersToStartAgain");
    static inline const QString kernelBinaryPathKey = QStringLiteral("KernelBinaryPath");
    static inline const QString consoleShareKey = QStringLiteral("ConsoleShare");
    static inline const QString consoleExpandedKey = QStringLiteral("ConsoleExpanded");
    // The console panel's share of the height it shares with a list: at most half, so the
    // list keeps the rest.
    static constexpr double defaultConsoleShare = 0.4;
    static constexpr double minimumConsoleShare = 0.1;
    static constexpr double maximumConsoleShare = 0.5;

    explicit Settings(QObject *parent = nullptr);
    // Waits for the writes still under way (see setLastRunningContainers).
    ~Settings() override;

    // Containers that were running at the last remembering reload; none when never written.
    std::optional<QSet<QString>> lastRunningContainers() const;
    // Reloads call this: the file is written on a thread of its own, so the window never waits
    // for the settings file's lock and rewrite. This process reads the new value at once.
    void setLastRunningContainers(const QSet<QString> &keys);
    // Returns once every value handed to that thread is in the file (for another process to read).
    static void waitForWrites();

    QSet<QString> autoStartContainers() const;
    void setAutoStartContainers(const QSet<QString> &keys);

    // The containers a confirmed stop of the container system asked to start again with its
    // next start; that start empties it.
    QSet<QString> containersToStartAgain() const;
    void setContainersToStartAgain(const QSet<QString> &keys);

    QString kernelBinaryPath() const;
    void setKernelBinaryPath(const QString &path);

    // The share the user last dragged the console panel to, within the limits above; the
    // default when none was stored or the stored value is no number.
    double consoleShare() const;
    void setConsoleShare(double share);
    // Whether the console panel shows more than its header; collapsed when never written.
    bool consoleExpanded() const;
    void setConsoleExpanded(bool expanded);

  Q_SIGNALS:
    void lastRunningContainersChanged();
    void autoStartContainersChanged();
    void kernelBinaryPathChanged();
    void consoleShareChanged();
    // A value was written to the settings file (or handed to the thread that writes it); a
    // setter given what is stored already writes nothing.
    void written(const QString &key);

  private:
    // Writes the set unless the file holds it already; gives whether it wrote.
    bool writeTextSet(const QString &key, const QSet<QString> &keys);
    void write(QSettings &settings, const QString &key, const QVariant &value);
};

} // namespace moorline
