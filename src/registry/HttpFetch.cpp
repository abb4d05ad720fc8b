#include "registry/HttpFetch.h"

#include <QFileDevice>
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
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

// Sends the GET. A body past the limit is refused as it arrives, before it fills memory or a
// disk: the reply is aborted and `tooLarge` set.
ReplyPointer startGet(QNetworkAccessManager &network, QNetworkRequest request,
                      std::chrono::milliseconds timeout, qint64 maxBytes, std::shared_ptr<bool> tooLarge)
{
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    ReplyPointer reply(network.get(request));
    QNetworkReply *replyPointer = reply.get();
    QObject::connect(replyPointer, &QNetworkReply::downloadProgress, replyPointer,
                     [replyPointer, maxBytes, tooLarge](qint64 received, qint64 total) {
                         if (!*tooLarge && (received > maxBytes || total > maxBytes)) {
                             *tooLarge = true;
                             replyPointer->abort();
                         }
                     });
    return reply;
}

// Waits until the reply has finished and its finished signal has returned.
QCoro::Task<> replyFinished(QNetworkReply *reply)
{
    co_await reply;
    // This resumed inside the reply's finished signal. Let that signal return before the caller
    // goes on: callers own the access manager and may delete it, and the reply with it, at once.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Why no HTTP answer arrived; none when one did (whatever its status).
std::optional<QString> transportFailure(const QNetworkReply &reply, bool tooLarge)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (tooLarge)
        return u"The response is too large."_s;
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nothing here cancels a request except the transfer time-out.
        return u"The request timed out."_s;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || (error != QNetworkReply::NoError && !status.isValid()))
        return reply.errorString();
    return std::nullopt;
}

std::optional<int> httpStatus(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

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
    auto tooLarge = std::make_shared<bool>(false);
    const ReplyPointer reply = startGet(network, std::move(request), timeout, maxHttpBodyBytes, tooLarge);
    co_await replyFinished(reply.get());

    HttpFetchResult result;
    result.transportError = transportFailure(*reply, *tooLarge);
    if (result.transportError)
        co_return result;
    result.status = httpStatus(*reply);
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    co_return result;
}

QCoro::Task<HttpDownloadResult> httpGetToFile(QNetworkAccessManager &network, QNetworkRequest request,
                                              QFileDevice &file, qint64 maxBytes,
                                              std::chrono::milliseconds timeout)
{
    auto tooLarge = std::make_shared<bool>(false);
    const ReplyPointer reply = startGet(network, std::move(request), timeout, maxBytes, tooLarge);
    QNetworkReply *replyPointer = reply.get();
    // What arrives goes to the file at once; a failed write is remembered.
    auto writeFailed = std::make_shared<bool>(false);
    QFileDevice *target = &file;
    const auto writeAvailable = [replyPointer, target, writeFailed] {
        const QByteArray chunk = replyPointer->readAll();
        if (!*writeFailed && target->write(chunk) != chunk.size())
            *writeFailed = true;
    };
    const QMetaObject::Connection writing =
        QObject::connect(replyPointer, &QNetworkReply::readyRead, replyPointer, writeAvailable);
    co_await replyFinished(replyPointer);
    QObject::disconnect(writing); // the file may be gone before the reply is

    HttpDownloadResult result;
    result.failure = transportFailure(*reply, *tooLarge);
    if (result.failure)
        co_return result;
    result.status = httpStatus(*reply);
    if (reply->error() != QNetworkReply::NoError) {
        result.failure = reply->errorString();
        co_return result;
    }
    writeAvailable();
    if (*writeFailed || !file.flush())
        result.failure = file.errorString();
    co_return result;
}

} // namespace moorline
