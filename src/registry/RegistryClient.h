#pragma once

#include "endpoints/Endpoints.h"
#include "registry/ImageReference.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace moorline {

// The outcome of a digest lookup: the digest, or an error text for the user.
struct DigestLookup {
    std::optional<QString> digest;
    std::optional<QString> error;
    // The registry answered 401 to the last manifest request: anonymous access is not enough.
    bool authenticationRequired = false;

    friend bool operator==(const DigestLookup &, const DigestLookup &) = default;
};

// Asks container registries for the current digest of an image over the registry HTTP API.
// Anonymous only: it never sends credentials of the user, and tokens it obtains are used for
// one request and never logged. Every lookup starts afresh; nothing is cached.
class RegistryClient {
  public:
    explicit RegistryClient(Endpoints endpoints = {});

    const Endpoints &endpoints() const { return m_endpoints; }

    // The digest the registry reports for a reference. One manifest request; when it fails, an
    // anonymous pull token (from the registry's challenge, or Docker Hub's own token service)
    // and one more manifest request with it. At most two of each per lookup.
    QCoro::Task<DigestLookup> remoteDigest(QString reference) const;
    // One manifest request: the Docker-Content-Digest header, else the digest the body names.
    QCoro::Task<DigestLookup> fetchManifestDigest(QUrl url, QString accept,
                                                  std::optional<QString> token) const;
    // An anonymous token for pulling from the repository, asked of the challenge's realm; none
    // when the challenge has no usable realm or the token service does not give one.
    QCoro::Task<std::optional<QString>> fetchRegistryToken(QString challenge, QString repository) const;

    // The registry host a reference names (Docker Hub's API host for Docker Hub); empty when the
    // reference cannot be read.
    QString registryHost(const QString &reference) const;

    // The manifest URL of a parsed reference (with the registry host already resolved); none
    // when it does not form a valid URL.
    std::optional<QUrl> manifestURL(const QString &host, const QString &repository,
                                    const QString &reference) const;

  private:
    Endpoints m_endpoints;
};

} // namespace moorline
