// The registry digest lookup against real registries on 127.0.0.1 (Debian's docker-registry
// over HTTPS with a token server), and against small servers of the test's own for answers
// a real registry does not give.
#include "registry/RegistryClient.h"
#include "support/LocalRegistry.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::HttpResponse;

namespace moorline {
// Readable lookups in failure messages.
inline void PrintTo(const DigestLookup &lookup, std::ostream *out)
{
    *out << "{digest: " << lookup.digest.value_or(u"-"_s).toStdString()
         << ", error: " << lookup.error.value_or(u"-"_s).toStdString()
         << (lookup.authenticationRequired ? ", 401" : "") << "}";
}
} // namespace moorline

namespace {

// Needs the Debian registry and its token server. The tests compare token request counts such as
// 1, 2 and 3 directly, so they rely on the record being empty when each test begins.
class AgainstRegistry : public ::testing::Test {
  protected:
    // The skip check comes first because GTEST_SKIP returns from SetUp: a machine without a
    // registry skips the test, while a registry that should have started but did not fails it with
    // its own message.
    void SetUp() override
    {
        if (!registry.skipReason().isEmpty())
            GTEST_SKIP() << "no local registry: " << registry.skipReason().toStdString();
        ASSERT_TRUE(registry.isRunning()) << registry.failure().toStdString();
    }
    QString host(const char *key) const { return registry.host(QString::fromLatin1(key)); }
    QString digest(const char *key) const { return registry.value(QString::fromLatin1(key)); }

    // Builds a fresh client for each lookup, so nothing held in a client can carry over from one
    // case to the next. Awaiting inside the function also keeps the local client alive until its
    // task has finished.
    DigestLookup lookup(const QString &reference, Endpoints endpoints = {})
    {
        const RegistryClient client(std::move(endpoints));
        return await(client.remoteDigest(reference));
    }

    test::LocalRegistry registry;
};

DigestLookup found(const QString &digest)
{
    return DigestLookup{digest, std::nullopt};
}
DigestLookup failed(const QString &error)
{
    return DigestLookup{std::nullopt, error};
}
// The registry answered 401: anonymous access was not enough.
DigestLookup refused(const QString &error)
{
    // The third member is the only difference from failed(), so a comparison also fails when the
    // error text is right but the 401 was not reported.
    return DigestLookup{std::nullopt, error, true};
}

} // namespace

TEST_F(AgainstRegistry, DigestFromTheHeaderForIndexesListsAndSingleManifests)
{
    const QString open = host("REGISTRY_URL");
    // The first five cases reach a manifest: by tag, without a tag, and by digest, where the
    // answer must be the digest that was asked for. An unknown tag and an unknown repository give
    // the same "not found". The last three fail on the reference itself: blanks only, a space in
    // the host, and user information before the host.
    const QList<QPair<QString, DigestLookup>> cases{
        {open + u"/team/app:1.0"_s, found(digest("INDEX_DIGEST"))},
        {open + u"/team/app:dockerlist"_s, found(digest("DOCKERLIST_DIGEST"))},
        {open + u"/solo"_s, found(digest("SOLO_DIGEST"))},
        {open + u"/solo:docker"_s, found(digest("SOLO_DOCKER_DIGEST"))},
        {open + u"/team/app@"_s + digest("INDEX_ARM64_DIGEST"), found(digest("INDEX_ARM64_DIGEST"))},
        {open + u"/team/app:nope"_s, failed(u"not found"_s)},
        {open + u"/nosuch/repo"_s, failed(u"not found"_s)},
        {u"  "_s, failed(u"invalid reference"_s)},
        {u"bad host:1/app"_s, failed(u"invalid URL"_s)},
        {u"user:secret@"_s + open + u"/solo"_s, failed(u"invalid URL"_s)},
    };
    for (const auto &[reference, expected] : cases)
        EXPECT_EQ(lookup(reference), expected) << reference.toStdString();
    // Checked after the loop, so it covers all ten lookups: a registry that answers without a
    // challenge must not cause a token request.
    EXPECT_TRUE(registry.tokenRequests().isEmpty());
}

TEST_F(AgainstRegistry, BearerChallengeGetsOneTokenAndOneRetry)
{
    const QString tokenHost = host("TOKEN_REGISTRY_URL");
    // The token server replies differently in each mode, and the lookup has to end with the same
    // digest every time.
    for (const QString &mode : {u"both"_s, u"access_token"_s, u"token"_s}) {
        registry.setTokenMode(mode);
        EXPECT_EQ(lookup(tokenHost + u"/team/app:1.0"_s), found(digest("INDEX_DIGEST")))
            << mode.toStdString();
    }
    const QStringList requests = registry.tokenRequests();
    // Three lookups, three requests: one token for each lookup and none repeated. It is an ASSERT
    // because first() below needs a list that is not empty.
    ASSERT_EQ(requests.size(), 3);
    // The challenge's service and scope, in that order, and no credentials.
    EXPECT_TRUE(requests.first().contains(
        uR"("raw_query": "service=test-registry&scope=repository:team/app:pull")"_s))
        << requests.first().toStdString();
    EXPECT_TRUE(requests.first().contains(uR"("authorization": false)"_s));
}

TEST_F(AgainstRegistry, RetryAnsweringNotFoundEndsTheLookup)
{
    // The one token request shows that the 404 came on the retry, after a challenge. The expected
    // value is failed(), not refused(), so the 401 of the first answer must not leave its mark on
    // the result.
    EXPECT_EQ(lookup(host("TOKEN_REGISTRY_URL") + u"/nosuch/repo:1"_s), failed(u"not found"_s));
    EXPECT_EQ(registry.tokenRequests().size(), 1);
}

TEST_F(AgainstRegistry, NoTokenGivesTheChallengeItself)
{
    const QString tokenHost = host("TOKEN_REGISTRY_URL");
    // The error is expected to be the WWW-Authenticate text word for word, with the realm filled
    // in from the running token server. The scope names the repository as "solo", without a
    // "library/" prefix, because this host is not set up as Docker Hub.
    const QString challenge =
        uR"(Bearer realm="%1",service="test-registry",scope="repository:solo:pull")"_s.arg(
            registry.value(u"TOKEN_REALM"_s));
    registry.setTokenMode(u"error"_s);
    EXPECT_EQ(lookup(tokenHost + u"/solo"_s), refused(challenge));
    // An empty token is a token: the retry goes without Authorization and is refused again.
    registry.setTokenMode(u"empty"_s);
    EXPECT_EQ(lookup(tokenHost + u"/solo"_s), refused(challenge));
    // One request from the "error" lookup and one from the "empty" lookup: neither a failed token
    // request nor a refused retry leads to another.
    EXPECT_EQ(registry.tokenRequests().size(), 2);
}

TEST_F(AgainstRegistry, BasicChallengeAsksNoTokenUnlessTheRegistryIsDockerHubs)
{
    const QString basic = host("BASIC_REGISTRY_URL");
    const QString basicChallenge = uR"(Basic realm="basic-realm")"_s;
    EXPECT_EQ(lookup(basic + u"/solo"_s), refused(basicChallenge));
    // Has to stand before the Docker Hub part below, which adds a request to the same record.
    EXPECT_TRUE(registry.tokenRequests().isEmpty());

    // Docker Hub (here the Basic registry standing in for it) gets its own token service's
    // challenge; the retry with the token is refused again, and its answer is the result.
    Endpoints hub;
    hub.dockerHubRegistryAPI = basic;
    // The realm already carries a query, so service and scope have to be appended with "&" and
    // "client=moorline" kept in front, as the raw query checked below shows.
    hub.dockerHubTokenRealm = registry.value(u"TOKEN_REALM"_s) + u"?client=moorline"_s;
    hub.dockerHubRegistryService = u"hub-service"_s;
    // The bare name "official" has no host, so it goes to the configured Docker Hub API host and
    // its repository becomes "library/official", which is the path seen in the token scope.
    EXPECT_EQ(lookup(u"official"_s, hub), refused(basicChallenge));
    const QStringList requests = registry.tokenRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().contains(
        uR"("raw_query": "client=moorline&service=hub-service&scope=repository:library/official:pull")"_s))
        << requests.first().toStdString();
}

TEST_F(AgainstRegistry, DockerHubNamesResolveToItsApiHostAndLibraryPath)
{
    Endpoints hub;
    hub.dockerHubRegistryAPI = host("REGISTRY_URL");
    // A bare name, the docker.io prefix and the API host written out must all lead to the same
    // repository under "library/".
    for (const QString &reference :
         {u"official"_s, u"docker.io/official:latest"_s, hub.dockerHubRegistryAPI + u"/official"_s})
        EXPECT_EQ(lookup(reference, hub), found(digest("OFFICIAL_DIGEST"))) << reference.toStdString();
}

TEST(RegistryTransport, ClosedPortAndSilentServerFailWithTheirDescription)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The inner block matters: the probe closes when
        // it ends, so the port is known but nobody listens on it when the lookup runs.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    EXPECT_EQ(await(RegistryClient().remoteDigest(u"127.0.0.1:%1/app"_s.arg(closedPort))),
              (DigestLookup{std::nullopt, u"Connection refused"_s}));

    // Accepts and never answers: the shortened time-out ends the request. Plain HTTP: a TLS
    // handshake abandoned this way leaves OpenSSL's per-thread state to Qt's network thread,
    // which may still be ending when the test process exits (a leak report outside this code).
    QTcpServer silent;
    // Listening is enough for the system to complete the TCP connection, so the request is sent
    // and then waits for an answer, unlike the refused connection above.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Endpoints endpoints;
    endpoints.scheme = u"http"_s;
    endpoints.httpTimeoutMs = 200;
    EXPECT_EQ(await(RegistryClient(endpoints).remoteDigest(u"127.0.0.1:%1/app"_s.arg(silent.serverPort()))),
              (DigestLookup{std::nullopt, u"The request timed out."_s}));
}

// Answers without Docker-Content-Digest, statuses a real registry does not give, and what
// the manifest request sends: a plain-HTTP server of the test's own.
class AgainstOwnServer : public ::testing::Test {
  protected:
    // The server speaks plain HTTP, so the scheme must be set before any test body builds a client
    // from these endpoints.
    AgainstOwnServer() { endpoints.scheme = u"http"_s; }
    DigestLookup lookup(const QString &path)
    {
        return await(RegistryClient(endpoints).remoteDigest(server.hostAndPort() + path));
    }
    // Callers give the path after "/v2": "/both/manifests/latest" is served at
    // "/v2/both/manifests/latest", which is what a lookup of "/both" asks for, since a missing tag
    // means "latest".
    void answer(const QString &path, int status, const QByteArray &body,
                QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        server.setRoute(u"/v2"_s + path, HttpResponse{status, body, std::move(headers)});
    }

    test::LoopbackHttpServer server;
    Endpoints endpoints;
};

TEST_F(AgainstOwnServer, DigestFromTheBodyWhenTheHeaderIsMissing)
{
    // The arm64 entry stands second on purpose: expecting "sha256:arm" shows that the platform
    // decides and not the position. With amd64 alone, as in the next route, that entry is taken.
    answer(u"/both/manifests/latest"_s, 200,
           R"({"manifests":[{"digest":"sha256:amd","platform":{"os":"linux","architecture":"amd64"}},
                            {"digest":"sha256:arm","platform":{"os":"linux","architecture":"arm64"}}]})");
    answer(u"/amd/manifests/latest"_s, 200,
           R"({"manifests":[{"digest":"sha256:amd","platform":{"os":"linux","architecture":"amd64"}}]})");
    answer(u"/single/manifests/latest"_s, 200, R"({"config":{"digest":"sha256:cfg"}})");
    // An empty digest header counts as a missing one, so the config digest from the body is used.
    answer(u"/empty-header/manifests/latest"_s, 200, R"({"config":{"digest":"sha256:cfg"}})",
           {{"Docker-Content-Digest", ""}});
    answer(u"/nothing/manifests/latest"_s, 200, R"({"layers":[]})");
    answer(u"/teapot/manifests/latest"_s, 418, "");
    answer(u"/plain401/manifests/latest"_s, 401, "");
    answer(u"/empty401/manifests/latest"_s, 401, "", {{"WWW-Authenticate", ""}});
    // A body with neither manifests nor config gives "digest missing", and a status without a text
    // of its own is reported by number. A 401 with no challenge, or an empty one, gets a fixed
    // text but still sets the flag. "/app:" must stay last because the check on the last requested
    // path depends on it.
    const QList<QPair<QString, DigestLookup>> cases{
        {u"/both"_s, found(u"sha256:arm"_s)},
        {u"/amd"_s, found(u"sha256:amd"_s)},
        {u"/single"_s, found(u"sha256:cfg"_s)},
        {u"/empty-header"_s, found(u"sha256:cfg"_s)},
        {u"/nothing"_s, failed(u"digest missing"_s)},
        {u"/teapot"_s, failed(u"HTTP 418"_s)},
        {u"/plain401"_s, refused(u"authentication required"_s)},
        {u"/empty401"_s, refused(u"authentication required"_s)},
        {u"/app:"_s, failed(u"not found"_s)},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(lookup(path), expected) << path.toStdString();
    // No challenge, no token request: one request per lookup; a reference ending in ":" asks
    // for an empty tag.
    EXPECT_EQ(server.requestedPaths().size(), cases.size());
    EXPECT_EQ(server.requestedPaths().last(), u"/v2/app/manifests/"_s);
}

TEST_F(AgainstOwnServer, ManifestRequestSendsTheAcceptValueAndATokenOnlyWhenNotEmpty)
{
    // The body is empty, so the digest can come only from the header.
    answer(u"/app/manifests/1"_s, 200, "", {{"Docker-Content-Digest", "sha256:d"}});
    const RegistryClient client(endpoints);
    const QUrl url(server.url(u"/v2/app/manifests/1"_s));
    // Three forms of token: absent, present but empty, and "abc". The recorded heads follow this
    // order, which the checks by index below rely on.
    for (const std::optional<QString> &token :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(u"abc"_s)})
        EXPECT_EQ(await(client.fetchManifestDigest(url, manifestAcceptHeader, token)), found(u"sha256:d"_s));
    const QList<QByteArray> heads = server.requestHeads();
    ASSERT_EQ(heads.size(), 3);
    // The line breaks on both sides make this match a whole header line, so a longer or shortened
    // Accept value fails.
    for (const QByteArray &head : heads)
        EXPECT_TRUE(head.contains("\r\nAccept: " + manifestAcceptHeader.toUtf8() + "\r\n"))
            << head.toStdString();
    EXPECT_FALSE(heads.at(0).contains("Authorization"));
    EXPECT_FALSE(heads.at(1).contains("Authorization"));
    EXPECT_TRUE(heads.at(2).contains("\r\nAuthorization: Bearer abc\r\n"));
}

TEST_F(AgainstOwnServer, TokenRealmMustBeAWebAddress)
{
    // The route includes the query, so the token is handed out only if the scope was built from
    // the repository "app". The challenge names no service, and none may appear in the query.
    server.setRoute(u"/token?scope=repository:app:pull"_s, HttpResponse{200, R"({"token":"t"})", {}});
    const RegistryClient client(endpoints);
    const QString realm = server.url(u"/token"_s);
    EXPECT_EQ(await(client.fetchRegistryToken(uR"(Bearer realm="%1")"_s.arg(realm), u"app"_s)), u"t"_s);
    EXPECT_EQ(await(client.fetchRegistryToken(uR"(Bearer realm="file:///etc/hostname")"_s, u"app"_s)),
              std::nullopt);
    // Parameter names are matched with their case: "Realm" is not taken for "realm", so no realm
    // is found even though the address is good.
    EXPECT_EQ(await(client.fetchRegistryToken(uR"(Bearer Realm="%1")"_s.arg(realm), u"app"_s)), std::nullopt);
    // Only the first call may reach the server. The third names the same address, so a request
    // from it would be counted here.
    EXPECT_EQ(server.requestedPaths().size(), 1);
}
