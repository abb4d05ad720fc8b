#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace moorline {

// One running Moorline per user session. The first start listens on a local socket named for
// the user; a later start finds it there, sends "show" and steps aside.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the socket's name or full path; empty takes serverName().
    explicit SingleInstance(QString name = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Asks a running instance to show its window. True when one took the request: this
    // process should then exit. Otherwise this process becomes the running instance and
    // listens for later starts (a socket left behind by a crashed run is replaced).
    bool notifyRunningInstance();

    // True while this process is the running instance.
    bool isListening() const;
    QString name() const { return m_name; }

    // The socket for the current user: in $XDG_RUNTIME_DIR on Linux (private to the user),
    // otherwise in the user's temporary folder with the user id in its name.
    static QString serverName();

  Q_SIGNALS:
    // Another start asked for the main window.
    void showRequested();

  private:
    bool sendShow();
    bool listen();
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace moorline
