#include "records/ImageSearchRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

std::optional<QString> textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A whole number that fits 64 bits; fractions and anything else count as absent.
std::optional<qint64> integerMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (number != std::floor(number) || number < -bound || number >= bound)
        return std::nullopt;
    return value.toInteger(static_cast<qint64>(number));
}

// The "results" array of an answer that is a JSON object, as both Docker Hub lists give it.
std::optional<QJsonArray> resultsArray(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue results = document.object().value(u"results"_s);
    if (!results.isArray())
        return std::nullopt;
    return results.toArray();
}

} // namespace

std::optional<DockerHubRepository> decodeDockerHubRepository(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    DockerHubRepository repository;
    repository.registryId = integerMember(object, u"id"_s);
    repository.star_count = integerMember(object, u"star_count"_s);
    repository.pull_count = integerMember(object, u"pull_count"_s);
    if (object.value(u"is_official"_s).isBool())
        repository.is_official = object.value(u"is_official"_s).toBool();

    const std::optional<QString> repoName = textMember(object, u"repo_name"_s);
    const std::optional<QString> name = textMember(object, u"name"_s);
    const std::optional<QString> namespaceText = textMember(object, u"namespace"_s);
    if (repoName && repoName->contains(u'/')) {
        // "owner/name" wins over separate name and namespace members. Split once at the
        // first "/" with empty pieces dropped (leading slashes give empty pieces).
        QStringList pieces;
        QString remainder = *repoName;
        while (remainder.startsWith(u'/'))
            remainder.remove(0, 1);
        const qsizetype slash = remainder.indexOf(u'/');
        if (slash < 0) {
            if (!remainder.isEmpty())
                pieces.append(remainder);
        } else {
            pieces.append(remainder.left(slash));
            if (slash + 1 < remainder.size())
                pieces.append(remainder.mid(slash + 1));
        }
        if (pieces.size() == 2) {
            repository.namespace_ = pieces.at(0);
            repository.name = pieces.at(1);
        } else if (pieces.size() == 1) {
            repository.namespace_ = pieces.at(0);
            repository.name = *repoName;
        } else {
            repository.name = *repoName;
        }
    } else if (repoName) {
        repository.name = name.value_or(*repoName);
        repository.namespace_ = namespaceText;
    } else {
        repository.name = name.value_or(u"unknown"_s);
        repository.namespace_ = namespaceText;
    }
    repository.description = textMember(object, u"description"_s);
    if (!repository.description)
        repository.description = textMember(object, u"short_description"_s);
    return repository;
}

std::optional<DockerHubSearchResponse> decodeDockerHubSearchResponse(const QByteArray &body)
{
    const std::optional<QJsonArray> results = resultsArray(body);
    if (!results)
        return std::nullopt;
    DockerHubSearchResponse response;
    for (const QJsonValue &element : *results) {
        std::optional<DockerHubRepository> repository = decodeDockerHubRepository(element);
        if (!repository)
            return std::nullopt;
        response.results.append(std::move(*repository));
    }
    return response;
}

std::optional<QStringList> decodeDockerHubTags(const QByteArray &body)
{
    const std::optional<QJsonArray> results = resultsArray(body);
    if (!results)
        return std::nullopt;
    QStringList tags;
    for (const QJsonValue &element : *results) {
        const std::optional<QString> name = textMember(element.toObject(), u"name"_s);
        if (name && isValidImageTag(*name) && !tags.contains(*name))
            tags.append(*name);
    }
    return tags;
}

bool isValidImageTag(const QString &tag)
{
    static const QRegularExpression valid(u"^[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}$"_s);
    return valid.match(tag).hasMatch();
}

} // namespace moorline
