#include "registry/RegistryClient.h"

#include "registry/HttpFetch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A token goes into a header: one with control characters could add headers of its own.
bool isUsableToken(const QString &token)
{
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QCoro::Task<DigestLookup> fetchManifest(Endpoints endpoints, QUrl url, QString accept,
                                        std::optional<QString> token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept.toUtf8());
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    const HttpFetchResult answer =
        co_await httpGet(network, request, std::chrono::milliseconds(endpoints.httpTimeoutMs));
    if (answer.transportError)
        co_return DigestLookup{std::nullopt, answer.transportError};
    if (!answer.status)
        co_return DigestLookup{std::nullopt, u"no response"_s};
    const int status = *answer.status;
    if (status == 401) {
        const QString challenge = QString::fromUtf8(answer.header("WWW-Authenticate"));
        co_return DigestLookup{std::nullopt, challenge.isEmpty() ? u"authentication required"_s : challenge,
                               true};
    }
    if (status == 404)
        co_return DigestLookup{std::nullopt, u"not found"_s};
    if (status >= 200 && status <= 299) {
        const QString digest = QString::fromUtf8(answer.header("Docker-Content-Digest"));
        if (!digest.isEmpty())
            co_return DigestLookup{digest, std::nullopt};
        if (std::optional<QString> fromBody = manifestDigest(answer.body))
            co_return DigestLookup{std::move(fromBody), std::nullopt};
        co_return DigestLookup{std::nullopt, u"digest missing"_s};
    }
    co_return DigestLookup{std::nullopt, u"HTTP "_s + QString::number(status)};
}

QCoro::Task<std::optional<QString>> fetchToken(Endpoints endpoints, QString challenge, QString repository)
{
    const std::optional<QMap<QString, QString>> parameters = parseBearerChallenge(challenge);
    if (!parameters || !parameters->contains(u"realm"_s))
        co_return std::nullopt;
    QUrl url(parameters->value(u"realm"_s), QUrl::StrictMode);
    // The realm comes from the registry: only a web address is asked, never a local file.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s))
        co_return std::nullopt;
    QUrlQuery query(url);
    if (parameters->contains(u"service"_s))
        query.addQueryItem(u"service"_s, parameters->value(u"service"_s));
    query.addQueryItem(u"scope"_s, parameters->value(u"scope"_s, u"repository:"_s + repository + u":pull"_s));
    url.setQuery(query);

    QNetworkAccessManager network;
    const QNetworkRequest request(url);
    const HttpFetchResult answer =
        co_await httpGet(network, request, std::chrono::milliseconds(endpoints.httpTimeoutMs));
    if (answer.transportError || !answer.status || *answer.status < 200 || *answer.status > 299)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonObject object = document.object();
    for (const QString &key : {u"token"_s, u"access_token"_s}) {
        const QJsonValue value = object.value(key);
        if (value.isString())
            co_return value.toString();
    }
    co_return std::nullopt;
}

} // namespace

RegistryClient::RegistryClient(Endpoints endpoints) : m_endpoints(std::move(endpoints)) {}

std::optional<QUrl> RegistryClient::manifestURL(const QString &host, const QString &repository,
                                                const QString &reference) const
{
    QUrl url;
    url.setScheme(m_endpoints.scheme);
    url.setAuthority(host, QUrl::StrictMode);
    // Decoded mode: a "?" or "#" in the reference stays part of the path.
    url.setPath(u"/v2/"_s + repository + u"/manifests/"_s + reference, QUrl::DecodedMode);
    // No user information: a reference cannot make the request carry credentials.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QCoro::Task<DigestLookup> RegistryClient::fetchManifestDigest(QUrl url, QString accept,
                                                              std::optional<QString> token) const
{
    return fetchManifest(m_endpoints, std::move(url), std::move(accept), std::move(token));
}

QCoro::Task<std::optional<QString>> RegistryClient::fetchRegistryToken(QString challenge,
                                                                       QString repository) const
{
    return fetchToken(m_endpoints, std::move(challenge), std::move(repository));
}

QString RegistryClient::registryHost(const QString &reference) const
{
    const std::optional<ParsedImageReference> parsed =
        parseImageReference(reference, m_endpoints.dockerHubRegistry);
    if (!parsed)
        return {};
    return parsed->registry == m_endpoints.dockerHubRegistry ? m_endpoints.dockerHubRegistryAPI
                                                             : parsed->registry;
}

QCoro::Task<DigestLookup> RegistryClient::remoteDigest(QString reference) const
{
    // Copied before the first suspension: the lookup may outlive this client.
    const Endpoints endpoints = m_endpoints;
    const std::optional<ParsedImageReference> parsed =
        parseImageReference(reference, endpoints.dockerHubRegistry);
    if (!parsed)
        co_return DigestLookup{std::nullopt, u"invalid reference"_s};
    const QString host =
        parsed->registry == endpoints.dockerHubRegistry ? endpoints.dockerHubRegistryAPI : parsed->registry;
    const bool isDockerHub = host == endpoints.dockerHubRegistryAPI;
    QString repository = parsed->repository;
    if (isDockerHub && !repository.contains(u'/'))
        repository = u"library/"_s + repository;
    const std::optional<QUrl> url = manifestURL(host, repository, parsed->reference);
    if (!url)
        co_return DigestLookup{std::nullopt, u"invalid URL"_s};

    const QUrl manifest = *url;
    const QString accept = manifestAcceptHeader;
    const std::optional<QString> noToken;
    const DigestLookup first = co_await fetchManifest(endpoints, manifest, accept, noToken);
    if (first.digest)
        co_return first;
    const QString firstError = first.error.value_or(QString());
    std::optional<QString> token = co_await fetchToken(endpoints, firstError, repository);
    if (!token && isDockerHub) {
        // Docker Hub without a usable challenge: its own token service, asked directly.
        const QString fallback = u"Bearer realm=\"%1\",service=\"%2\",scope=\"repository:%3:pull\""_s.arg(
            endpoints.dockerHubTokenRealm, endpoints.dockerHubRegistryService, repository);
        token = co_await fetchToken(endpoints, fallback, repository);
    }
    if (!token || !isUsableToken(*token))
        co_return first;
    const DigestLookup second = co_await fetchManifest(endpoints, manifest, accept, token);
    co_return second;
}

} // namespace moorline
