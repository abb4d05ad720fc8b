#include "endpoints/Endpoints.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {
void override(QString &field, const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty())
        field = value;
}
} // namespace

Endpoints Endpoints::fromEnvironment()
{
    Endpoints endpoints;
    override(endpoints.dockerHubRegistry, "MOORLINE_DOCKER_HUB_REGISTRY");
    override(endpoints.dockerHubRegistryAPI, "MOORLINE_DOCKER_HUB_REGISTRY_API");
    override(endpoints.dockerHubTokenRealm, "MOORLINE_DOCKER_HUB_TOKEN_REALM");
    override(endpoints.dockerHubRegistryService, "MOORLINE_DOCKER_HUB_REGISTRY_SERVICE");
    override(endpoints.dockerHubSearchHost, "MOORLINE_DOCKER_HUB_SEARCH_HOST");
    override(endpoints.gitHubAPIHost, "MOORLINE_GITHUB_API_HOST");
    override(endpoints.gitHubRegistry, "MOORLINE_GITHUB_REGISTRY");
    override(endpoints.quayRegistry, "MOORLINE_QUAY_REGISTRY");
    override(endpoints.gitLabRegistry, "MOORLINE_GITLAB_REGISTRY");
    override(endpoints.scheme, "MOORLINE_HTTP_SCHEME");
    return endpoints;
}

} // namespace moorline
