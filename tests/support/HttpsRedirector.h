#pragma once

#include <QProcess>
#include <QString>

namespace moorline::test {

// An HTTPS server on 127.0.0.1: a child Python process with a fresh self-signed certificate
// (made with openssl), which this process is made to trust. It answers every GET with a
// redirect to `target` followed by the request's path. The child is killed with the object.
class HttpsRedirector {
  public:
    HttpsRedirector(const QString &folder, const QString &target);
    ~HttpsRedirector();
    HttpsRedirector(const HttpsRedirector &) = delete;
    HttpsRedirector &operator=(const HttpsRedirector &) = delete;

    // 0 when the server could not be started.
    quint16 port() const { return m_port; }

  private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace moorline::test
