#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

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

} // namespace moorline

Q_DECLARE_METATYPE(moorline::DockerHubRepository)
