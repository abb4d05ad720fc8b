#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace moorline::test {

// Real container registries on 127.0.0.1 for one test: Debian's docker-registry over HTTPS
// (one open, one asking for Bearer tokens, one asking for Basic credentials, all over the
// same sample images) and an anonymous token server, started by
// support/registry/start-registry.sh. This process trusts their certificate. The servers
// are stopped with the object, and by a watchdog should this process end without it.
class LocalRegistry {
  public:
    LocalRegistry();
    ~LocalRegistry();
    LocalRegistry(const LocalRegistry &) = delete;
    LocalRegistry &operator=(const LocalRegistry &) = delete;

    // False when the servers could not be started; skipReason() says why when a needed
    // program is missing (otherwise the start failed: see failure()).
    bool isRunning() const { return m_running; }
    QString skipReason() const { return m_skipReason; }
    QString failure() const { return m_failure; }

    // A value the start script printed: REGISTRY_URL, INDEX_DIGEST, TOKEN_MODE_FILE, ...
    QString value(const QString &key) const { return m_values.value(key); }
    // "127.0.0.1:port" of REGISTRY_URL, TOKEN_REGISTRY_URL or BASIC_REGISTRY_URL.
    QString host(const QString &urlKey) const;
    // How the token server answers from now on: token, access_token, both, empty or error.
    void setTokenMode(const QString &mode) const;
    // The token requests so far, one JSON text each.
    QStringList tokenRequests() const;

  private:
    // One run of the start script in a new folder; false when it failed.
    bool start();

    std::unique_ptr<QTemporaryDir> m_folder;
    QHash<QString, QString> m_values;
    QList<qint64> m_pids;
    bool m_running = false;
    QString m_skipReason;
    QString m_failure;
};

} // namespace moorline::test
