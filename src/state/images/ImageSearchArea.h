#pragma once

#include "endpoints/Endpoints.h"
#include "records/ImageSearchRecords.h"
#include "registry/HttpFetch.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class ImagesArea;

// The image search: a registry choice, the typed query, Docker Hub's repository search and
// pulls of the typed reference or of a found repository. Writes nothing to the console; the
// pulls record themselves.
class ImageSearchArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(moorline::RegistryOption selectedRegistry READ selectedRegistry NOTIFY selectedRegistryChanged)
    Q_PROPERTY(QString customRegistryHost READ customRegistryHost NOTIFY customRegistryHostChanged)
    Q_PROPERTY(QList<moorline::DockerHubRepository> dockerHubResults READ dockerHubResults NOTIFY
                   dockerHubResultsChanged)
    Q_PROPERTY(QString dockerHubError READ dockerHubError NOTIFY dockerHubErrorChanged)
    Q_PROPERTY(QString dockerHubInfo READ dockerHubInfo NOTIFY dockerHubInfoChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QStringList resultTags READ resultTags NOTIFY resultTagsChanged)

  public:
    ImageSearchArea(ImagesArea *images, Endpoints endpoints, QObject *parent = nullptr);

    // What the user types and picks: the inputs of the search, set by the view.
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query) { m_searchQuery = query; }
    RegistryOption selectedRegistry() const { return m_selectedRegistry; }
    // Another registry clears the results and the error line: they belong to the one before.
    void setSelectedRegistry(RegistryOption registry);
    QString customRegistryHost() const { return m_customRegistryHost; }
    void setCustomRegistryHost(const QString &host) { m_customRegistryHost = host; }

    QList<DockerHubRepository> dockerHubResults() const { return m_dockerHubResults; }
    QString dockerHubError() const { return m_dockerHubError; }
    QString dockerHubInfo() const { return m_dockerHubInfo; }
    // True while a search's request is on its way.
    bool isSearching() const { return m_isSearching; }
    // The tags of the repository loadTags was last asked about (empty until they came, or
    // when they could not be read); tagsRepository names it.
    QStringList resultTags() const { return m_resultTags; }
    QString tagsRepository() const { return m_tagsRepository; }

    const Endpoints &endpoints() const { return m_endpoints; }

    // Searches Docker Hub for the query; a query that already is a reference, or another
    // registry, only sets the information line. A failed search keeps the previous results.
    QCoro::Task<> searchImages();
    // Pulls the query, qualified for the selected registry.
    QCoro::Task<> pullSearchQuery();
    // Pulls a found repository (its id) at a tag (none: the tool's "latest"), qualified for
    // the registry selected now. A tag that cannot be one is refused on the information line.
    QCoro::Task<> pullSearchResult(QString reference, QString tag = {});
    // Reads the tags of a found repository from Docker Hub's tag list into resultTags; an
    // answer for a repository asked about before another is dropped.
    QCoro::Task<> loadTags(QString repository);

    // The full reference of a typed name for a registry (see qualifiedReference below).
    QString qualifiedReference(const QString &text, RegistryOption registry,
                               const std::optional<QString> &customHost) const;

  Q_SIGNALS:
    void searchQueryChanged();
    void selectedRegistryChanged();
    void customRegistryHostChanged();
    void dockerHubResultsChanged();
    void dockerHubErrorChanged();
    void dockerHubInfoChanged();
    void isSearchingChanged();
    void resultTagsChanged();

  private:
    // Sends the search and applies its answer while it is still the latest search.
    QCoro::Task<> runSearch(QString query, quint64 generation);
    // One GET of Docker Hub's API with the endpoints' time limit.
    QCoro::Task<HttpFetchResult> fetch(QUrl url) const;

    ImagesArea *m_images;
    Endpoints m_endpoints;
    // Counts the searches and registry changes: an answer that arrives after a newer one
    // started belongs to a search the user has left.
    quint64 m_searchGeneration = 0;
    int m_searchesRunning = 0;
    QString m_tagsRepository;
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QString, m_searchQuery, &ImageSearchArea::searchQueryChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ImageSearchArea, RegistryOption, m_selectedRegistry,
                                         RegistryOption::DockerHub, &ImageSearchArea::selectedRegistryChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QString, m_customRegistryHost,
                               &ImageSearchArea::customRegistryHostChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QList<DockerHubRepository>, m_dockerHubResults,
                               &ImageSearchArea::dockerHubResultsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QString, m_dockerHubError,
                               &ImageSearchArea::dockerHubErrorChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QString, m_dockerHubInfo,
                               &ImageSearchArea::dockerHubInfoChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, bool, m_isSearching, &ImageSearchArea::isSearchingChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImageSearchArea, QStringList, m_resultTags,
                               &ImageSearchArea::resultTagsChanged)
};

// The picker's text of a registry choice.
QString registryDisplayName(RegistryOption registry);
// The registry's name as a reference prefix ("custom" for a typed host).
QString registryRawValue(RegistryOption registry, const Endpoints &endpoints);
// Whether the typed text is meant as a reference rather than a search: no blank, and a ":" or "/".
bool looksLikeReference(const QString &text);
// The full reference of a typed name: unchanged when it names a registry host already;
// otherwise prefixed with the registry (Docker Hub adds "library/" to a name without owner;
// a custom registry adds the typed host, or nothing when none is typed).
QString qualifiedReference(const QString &text, RegistryOption registry,
                           const std::optional<QString> &customHost, const Endpoints &endpoints);
// The Docker Hub repository search address for a query.
QUrl dockerHubSearchURL(const QString &query, const Endpoints &endpoints);
// Docker Hub's tag list of a repository ("library/redis"), newest first, one page of 100.
QUrl dockerHubTagsURL(const QString &repository, const Endpoints &endpoints);

} // namespace moorline
