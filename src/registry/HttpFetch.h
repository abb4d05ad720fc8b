#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QFileDevice;
class QNetworkAccessManager;

namespace moorline {

// What one GET gave: a transport failure, or an HTTP answer with its headers and body.
struct HttpFetchResult {
    // Set when the request failed before a complete HTTP answer arrived.
    std::optional<QString> transportError;
    // Unset when the answer was not an HTTP response.
    std::optional<int> status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a response header (names compare without regard to case); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// What one GET into a file gave.
struct HttpDownloadResult {
    // Set when the file does not hold the whole body: the request failed, the answer was an
    // HTTP error status, the body passed the size limit, or the file refused a write.
    std::optional<QString> failure;
    // Unset when the answer was not an HTTP response.
    std::optional<int> status;
};

// Bodies larger than this are not read: the request fails with a transport error.
inline constexpr qint64 maxHttpBodyBytes = 8 * 1024 * 1024;

// Both forms give up after `timeout` without progress ("The request timed out.") and resume
// their caller only after the reply's finished signal has returned: callers own the access
// manager on their frame and may delete it, and the reply with it, as soon as they go on.

// Sends one GET and waits for the whole answer. Error statuses (401, 404, ...) are answers,
// not failures.
QCoro::Task<HttpFetchResult> httpGet(QNetworkAccessManager &network, QNetworkRequest request,
                                     std::chrono::milliseconds timeout);

// Sends one GET and writes the body into `file` (open for writing) as it arrives, refusing a
// body larger than `maxBytes` as soon as it shows; flushes the file at the end. Error statuses
// are failures here (with Qt's description): their body is not what was asked for.
QCoro::Task<HttpDownloadResult> httpGetToFile(QNetworkAccessManager &network, QNetworkRequest request,
                                              QFileDevice &file, qint64 maxBytes,
                                              std::chrono::milliseconds timeout);

} // namespace moorline
