#include "state/images/ImageSearchArea.h"

#include "cli/ProcessLauncher.h"
#include "registry/HttpFetch.h"
#include "registry/ImageReference.h"
#include "state/images/ImagesArea.h"

#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString connectionHint = u"Check the internet connection or the registry host."_s;

bool needsOwner(RegistryOption registry)
{
    return registry == RegistryOption::GitHub || registry == RegistryOption::Quay ||
           registry == RegistryOption::GitLab;
}

} // namespace

ImageSearchArea::ImageSearchArea(ImagesArea *images, Endpoints endpoints, QObject *parent)
    : QObject(parent), m_images(images), m_endpoints(std::move(endpoints))
{
}

void ImageSearchArea::setSelectedRegistry(RegistryOption registry)
{
    if (registry == m_selectedRegistry)
        return;
    ++m_searchGeneration;
    m_isSearching = false;
    m_dockerHubResults = QList<DockerHubRepository>();
    m_dockerHubError = QString();
    m_selectedRegistry = registry;
}

QString ImageSearchArea::qualifiedReference(const QString &text, RegistryOption registry,
                                            const std::optional<QString> &customHost) const
{
    return moorline::qualifiedReference(text, registry, customHost, m_endpoints);
}

QCoro::Task<> ImageSearchArea::searchImages()
{
    const quint64 generation = ++m_searchGeneration;
    m_isSearching = false;
    const QString query = m_searchQuery.value().trimmed();
    if (query.isEmpty()) {
        m_dockerHubResults = QList<DockerHubRepository>();
        m_dockerHubError = QString();
        m_dockerHubInfo = QString();
        co_return;
    }
    const RegistryOption registry = m_selectedRegistry;
    if (registry != RegistryOption::DockerHub) {
        m_dockerHubResults = QList<DockerHubRepository>();
        m_dockerHubError = QString();
        m_dockerHubInfo = needsOwner(registry) && !query.contains(u'/')
                              ? u"Owner required (owner/image[:tag])."_s
                              : u"Search is not available. Please use the Pull button."_s;
        co_return;
    }
    if (looksLikeReference(query)) {
        m_dockerHubInfo =
            u"Reference: "_s + qualifiedReference(query, RegistryOption::DockerHub, std::nullopt);
        m_dockerHubResults = QList<DockerHubRepository>();
        m_dockerHubError = QString();
        co_return;
    }
    m_dockerHubError = QString();
    m_dockerHubInfo = QString();
    QPointer<ImageSearchArea> self(this);
    m_isSearching = true;
    co_await runSearch(query, generation);
    if (self && generation == m_searchGeneration)
        m_isSearching = false;
}

QCoro::Task<> ImageSearchArea::runSearch(QString query, quint64 generation)
{
    QPointer<ImageSearchArea> self(this);
    const QUrl url = dockerHubSearchURL(query, m_endpoints);
    if (!url.isValid())
        co_return;

    const HttpFetchResult answer = co_await fetch(url);
    // A newer search, or another registry, has the lines and the rows now.
    if (!self || generation != m_searchGeneration)
        co_return;
    if (answer.transportError) {
        // No answer came: the connection or the host is the usual cause.
        m_dockerHubError = *answer.transportError + u"\n"_s + connectionHint;
        co_return;
    }
    if (answer.status != 200) {
        // Not an HTTP answer at all reads like any other failure.
        m_dockerHubError = answer.status ? u"Docker Hub error: HTTP "_s + QString::number(*answer.status)
                                         : u"Docker Hub error: no response"_s;
        co_return;
    }
    std::optional<DockerHubSearchResponse> response = decodeDockerHubSearchResponse(answer.body);
    if (!response) {
        m_dockerHubError =
            u"Response could not be read. "_s + decodeUtf8Strict(answer.body.left(200)).value_or(QString());
        co_return;
    }
    m_dockerHubResults = std::move(response->results);
}

QCoro::Task<HttpFetchResult> ImageSearchArea::fetch(QUrl url) const
{
    QNetworkAccessManager network;
    const QNetworkRequest request(url);
    co_return co_await httpGet(network, request, std::chrono::milliseconds(m_endpoints.httpTimeoutMs));
}

QCoro::Task<> ImageSearchArea::loadTags(QString repository)
{
    QPointer<ImageSearchArea> self(this);
    m_tagsRepository = repository;
    m_resultTags = QStringList();
    const QUrl url = dockerHubTagsURL(repository, m_endpoints);
    if (!url.isValid())
        co_return;
    const HttpFetchResult answer = co_await fetch(url);
    if (!self || m_tagsRepository != repository)
        co_return;
    // Without a list the user types the tag: nothing to report.
    if (answer.transportError || answer.status != 200)
        co_return;
    if (std::optional<QStringList> tags = decodeDockerHubTags(answer.body))
        m_resultTags = std::move(*tags);
}

QCoro::Task<> ImageSearchArea::pullSearchQuery()
{
    QPointer<ImageSearchArea> self(this);
    const QString query = m_searchQuery.value().trimmed();
    if (query.isEmpty())
        co_return;
    const RegistryOption registry = m_selectedRegistry;
    if (needsOwner(registry) && !query.contains(u'/')) {
        m_dockerHubInfo = u"Please provide owner/image[:tag]."_s;
        co_return;
    }
    const std::optional<QString> customHost = m_customRegistryHost.value();
    const QString reference = qualifiedReference(query, registry, customHost);
    m_dockerHubInfo = QString();
    co_await m_images->pullImage(reference);
    if (!self)
        co_return;
    m_dockerHubResults = QList<DockerHubRepository>();
    m_dockerHubError = QString();
}

QCoro::Task<> ImageSearchArea::pullSearchResult(QString reference, QString tag)
{
    const RegistryOption registry = m_selectedRegistry;
    if (needsOwner(registry) && !reference.contains(u'/')) {
        m_dockerHubInfo = u"Please provide owner/image[:tag]."_s;
        co_return;
    }
    tag = tag.trimmed();
    if (!tag.isEmpty() && !isValidImageTag(tag)) {
        m_dockerHubInfo = u"\u201C%1\u201D is not a tag: letters, digits, \u201C_\u201D, \u201C.\u201D and "
                          u"\u201C-\u201D, starting with a letter, digit or \u201C_\u201D."_s.arg(tag);
        co_return;
    }
    const std::optional<QString> customHost = m_customRegistryHost.value();
    const QString tagged = tag.isEmpty() ? reference : reference + u':' + tag;
    const QString qualified = qualifiedReference(tagged, registry, customHost);
    co_await m_images->pullImage(qualified);
}

QString registryDisplayName(RegistryOption registry)
{
    switch (registry) {
    case RegistryOption::DockerHub:
        return u"Docker Hub"_s;
    case RegistryOption::GitHub:
        return u"GitHub (GHCR)"_s;
    case RegistryOption::Quay:
        return u"Quay"_s;
    case RegistryOption::GitLab:
        return u"GitLab"_s;
    case RegistryOption::Custom:
        break;
    }
    return u"Custom Registry"_s;
}

QString registryRawValue(RegistryOption registry, const Endpoints &endpoints)
{
    switch (registry) {
    case RegistryOption::DockerHub:
        return endpoints.dockerHubRegistry;
    case RegistryOption::GitHub:
        return endpoints.gitHubRegistry;
    case RegistryOption::Quay:
        return endpoints.quayRegistry;
    case RegistryOption::GitLab:
        return endpoints.gitLabRegistry;
    case RegistryOption::Custom:
        break;
    }
    return u"custom"_s;
}

bool looksLikeReference(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u' '))
        return false;
    return trimmed.contains(u':') || trimmed.contains(u'/');
}

QString qualifiedReference(const QString &text, RegistryOption registry,
                           const std::optional<QString> &customHost, const Endpoints &endpoints)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isRegistryComponent(trimmed))
        return trimmed;
    switch (registry) {
    case RegistryOption::DockerHub:
        return trimmed.contains(u'/') ? endpoints.dockerHubRegistry + u'/' + trimmed
                                      : endpoints.dockerHubRegistry + u"/library/"_s + trimmed;
    case RegistryOption::GitHub:
    case RegistryOption::Quay:
    case RegistryOption::GitLab:
        return registryRawValue(registry, endpoints) + u'/' + trimmed;
    case RegistryOption::Custom:
        break;
    }
    const QString host = customHost.value_or(QString()).trimmed();
    return host.isEmpty() ? trimmed : host + u'/' + trimmed;
}

QUrl dockerHubSearchURL(const QString &query, const Endpoints &endpoints)
{
    // Blanks, non-ASCII text and the query's own delimiters ("&", "=", "+", "#") are
    // percent-encoded, so the whole text reaches the search as one value.
    const QByteArray encoded = QUrl::toPercentEncoding(query, "!$'()*,/:;?@");
    return QUrl(endpoints.scheme + u"://"_s + endpoints.dockerHubSearchHost +
                    u"/v2/search/repositories/?query="_s + QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

QUrl dockerHubTagsURL(const QString &repository, const Endpoints &endpoints)
{
    // Each piece of the name stays one path segment; a name from the answer that would climb
    // out of the repository's path ("..") or skip a piece gives no address.
    QStringList pieces;
    for (const QString &piece : repository.split(u'/')) {
        if (piece.isEmpty() || piece == u"."_s || piece == u".."_s)
            return QUrl();
        pieces.append(QString::fromLatin1(QUrl::toPercentEncoding(piece)));
    }
    return QUrl(endpoints.scheme + u"://"_s + endpoints.dockerHubSearchHost + u"/v2/repositories/"_s +
                    pieces.join(u'/') + u"/tags?page_size=100&ordering=last_updated"_s,
                QUrl::StrictMode);
}

} // namespace moorline
