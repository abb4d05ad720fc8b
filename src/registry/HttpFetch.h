#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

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

// Bodies larger than this are not read: the request fails with a transport error.
inline constexpr qint64 maxHttpBodyBytes = 8 * 1024 * 1024;

// Sends one GET and waits for the whole answer. The request gives up after `timeout` without
// progress ("The request timed out."). Error statuses (401, 404, ...) are answers, not failures.
QCoro::Task<HttpFetchResult> httpGet(QNetworkAccessManager &network, QNetworkRequest request,
                                     std::chrono::milliseconds timeout);

} // namespace moorline
