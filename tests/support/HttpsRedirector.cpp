#include "support/HttpsRedirector.h"

#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace moorline::test {

namespace {

const QString serverScript = uR"(import http.server, ssl, sys
class Redirect(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(302)
        self.send_header("Location", sys.argv[3] + self.path)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Redirect)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)"_s;

} // namespace

HttpsRedirector::HttpsRedirector(const QString &folder, const QString &target)
{
    const QString cert = folder + u"/cert.pem"_s;
    const QString key = folder + u"/key.pem"_s;
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                                 u"1"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key, u"-out"_s, cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return;
    m_process.start(u"python3"_s, {u"-c"_s, serverScript, cert, key, target});
    if (m_process.waitForReadyRead(30000))
        m_port = m_process.readLine().trimmed().toUShort();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(config);
}

HttpsRedirector::~HttpsRedirector()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace moorline::test
