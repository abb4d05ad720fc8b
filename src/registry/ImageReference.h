#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace moorline {

// An image reference taken apart for the registry API.
struct ParsedImageReference {
    QString registry;   // host (with port when given), or the default registry name
    QString repository; // never empty
    QString reference;  // tag, or the text after "@"; "latest" when neither is given

    friend bool operator==(const ParsedImageReference &, const ParsedImageReference &) = default;
};

// The Accept value of every manifest request: indexes and lists first, then single manifests.
inline const QString manifestAcceptHeader = QStringLiteral(
    "application/vnd.oci.image.index.v1+json, application/vnd.docker.distribution.manifest.list.v2+json, "
    "application/vnd.oci.image.manifest.v1+json, application/vnd.docker.distribution.manifest.v2+json");

// Whether the part before the first "/" names a registry host: it holds "." or ":" or is
// "localhost". False when there is no "/".
bool isRegistryComponent(QStringView text);

// Whether the tool would read the reference as an option: it starts with "-" once trimmed.
bool readsAsOption(QStringView reference);
// What the console says instead of running the tool with such a reference.
QString optionLikeReferenceMessage(const QString &reference);

// Registry, repository and tag or digest of a reference; none for blank text, a reference
// that reads as an option or an empty repository. A reference without a registry host gets
// defaultRegistry.
std::optional<ParsedImageReference> parseImageReference(const QString &text, const QString &defaultRegistry);

// Whether an entry of an index's "manifests" array is for linux/arm64, the platform images
// run on here.
bool matchesTargetPlatform(const QJsonValue &entry);

// The digest a manifest body names: a single manifest's config digest, or an index's entry
// for the target platform (else its first entry). None when the body holds neither.
std::optional<QString> manifestDigest(const QByteArray &body);

// The parameters of a "Bearer" WWW-Authenticate value (quotes around values removed); none
// for any other scheme or when no parameter can be read.
std::optional<QMap<QString, QString>> parseBearerChallenge(const QString &header);

} // namespace moorline
