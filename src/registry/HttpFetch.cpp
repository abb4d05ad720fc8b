#include "registry/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>
#include <qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Errors of the connection itself (network layer, proxy, TLS); Qt's other errors are derived
// from an HTTP status, and then the answer itself arrived and is read as it is.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return code > 0 && code < 200;
}

// The reply is deleted once its own signals have returned, never during them.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QByteArray HttpFetchResult::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QCoro::Task<HttpFetchResult> httpGet(QNetworkAccessManager &network, QNetworkRequest request,
                                     std::chrono::milliseconds timeout)
{
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network.get(request));
    QNetworkReply *replyPointer = reply.get();
    // A body past the limit is refused as it arrives, before it fills memory.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(replyPointer, &QNetworkReply::downloadProgress, replyPointer,
                     [replyPointer, tooLarge](qint64 received, qint64 total) {
                         if (!*tooLarge && (received > maxHttpBodyBytes || total > maxHttpBodyBytes)) {
                             *tooLarge = true;
                             replyPointer->abort();
                         }
                     });
    co_await replyPointer;
    // This resumed inside the reply's finished signal. Let that signal return before the caller
    // goes on: callers own the access manager and may delete it, and the reply with it, at once.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    HttpFetchResult result;
    const QNetworkReply::NetworkError error = reply->error();
    if (*tooLarge) {
        result.transportError = u"The response is too large."_s;
        co_return result;
    }
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nothing here cancels a request except the transfer time-out.
        result.transportError = u"The request timed out."_s;
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || (error != QNetworkReply::NoError && !status.isValid())) {
        result.transportError = reply->errorString();
        co_return result;
    }
    if (status.isValid())
        result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    co_return result;
}

} // namespace moorline
