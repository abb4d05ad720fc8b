#pragma once

#include <QString>

namespace moorline {

// Network endpoints of outside services. Public defaults; each can be replaced through
// an environment variable so tests can point the app at servers on 127.0.0.1.
struct Endpoints {
    QString dockerHubRegistry = QStringLiteral("docker.io");               // MOORLINE_DOCKER_HUB_REGISTRY
    QString dockerHubRegistryAPI = QStringLiteral("registry-1.docker.io"); // MOORLINE_DOCKER_HUB_REGISTRY_API
    QString dockerHubSearchHost = QStringLiteral("hub.docker.com");        // MOORLINE_DOCKER_HUB_SEARCH_HOST
    QString gitHubAPIHost = QStringLiteral("api.github.com");              // MOORLINE_GITHUB_API_HOST
    QString gitHubRegistry = QStringLiteral("ghcr.io");                    // MOORLINE_GITHUB_REGISTRY
    QString quayRegistry = QStringLiteral("quay.io");                      // MOORLINE_QUAY_REGISTRY
    QString gitLabRegistry = QStringLiteral("registry.gitlab.com");        // MOORLINE_GITLAB_REGISTRY
    QString scheme = QStringLiteral("https");                              // MOORLINE_HTTP_SCHEME

    // Docker Hub's token service, asked when its registry sends no usable challenge.
    QString dockerHubTokenRealm =
        QStringLiteral("https://auth.docker.io/token"); // MOORLINE_DOCKER_HUB_TOKEN_REALM
    QString dockerHubRegistryService =
        QStringLiteral("registry.docker.io"); // MOORLINE_DOCKER_HUB_REGISTRY_SERVICE
    // Registry requests (manifests, tokens) and the search give up after this long without
    // progress; tests shorten it.
    int httpTimeoutMs = 60000;

    static Endpoints fromEnvironment();
};

} // namespace moorline
