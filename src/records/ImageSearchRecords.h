#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The registries an image can be searched in or pulled from, in picker order.
enum class RegistryOption { DockerHub, GitHub, Quay, GitLab, Custom };

// One repository of a Docker Hub search.
struct DockerHubRepository {
    std::optional<qint64> registryId;
    QString name;
    std::optional<QString> namespace_;
    std::optional<QString> description;
    std::optional<qint64> star_count;
    std::optional<qint64> pull_count;
    std::optional<bool> is_official;

    // Identity and pull reference: namespace (or "library") + "/" + name.
    QString id() const { return namespace_.value_or(QStringLiteral("library")) + u'/' + name; }
    // The name as users type it: an official image without its "library/" ("redis").
    QString shortName() const
    {
        return namespace_.value_or(QStringLiteral("library")) == u"library" ? name : id();
    }

    friend bool operator==(const DockerHubRepository &, const DockerHubRepository &) = default;
};

// The answer of a Docker Hub repository search.
struct DockerHubSearchResponse {
    QList<DockerHubRepository> results;

    friend bool operator==(const DockerHubSearchResponse &, const DockerHubSearchResponse &) = default;
};

// A repository from one search result object; a member that is missing, null or of the wrong
// type counts as absent. None when the value is not an object.
std::optional<DockerHubRepository> decodeDockerHubRepository(const QJsonValue &value);
// The search answer: an object whose "results" is an array of objects; none otherwise.
std::optional<DockerHubSearchResponse> decodeDockerHubSearchResponse(const QByteArray &body);
// The tag names of a Docker Hub tag list (`{"results":[{"name":"7.2"}, …]}`), in its order;
// elements without a text name are passed over. None when "results" is no array.
std::optional<QStringList> decodeDockerHubTags(const QByteArray &body);
// Whether a typed tag can stand after the ":" of a reference: a letter, digit or "_" first,
// then up to 127 of those, "." and "-".
bool isValidImageTag(const QString &tag);

} // namespace moorline

Q_DECLARE_METATYPE(moorline::DockerHubRepository)
