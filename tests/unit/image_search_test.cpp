// The image search against a loopback server playing Docker Hub's search API, the result
// records, and the qualification of typed names for each registry.
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::HttpResponse;

namespace {

class ImageSearch : public ::testing::Test {
  protected:
    ImageSearch()
    {
        endpoints.scheme = u"http"_s;
        endpoints.dockerHubSearchHost = hub.hostAndPort();
        model = std::make_unique<ContainerViewModel>(ViewModelServices{tool, clock, endpoints, nullptr});
    }
    ImageSearchArea &search() { return model->imageSearchArea(); }
    void answer(const QString &query, int status, const QByteArray &body)
    {
        hub.setRoute(u"/v2/search/repositories/?query="_s + query, HttpResponse{status, body, {}});
    }
    QStringList resultIds()
    {
        QStringList ids;
        for (const DockerHubRepository &repository : search().dockerHubResults())
            ids.append(repository.id());
        return ids;
    }

    test::TempHome home;
    test::LoopbackHttpServer hub;
    Endpoints endpoints;
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<test::RecordingToolRunner> tool = std::make_shared<test::RecordingToolRunner>();
    std::unique_ptr<ContainerViewModel> model;
};

const QByteArray twoResults = R"({"count":2,"results":[
    {"repo_name":"nginx","short_description":"Official build","star_count":20000,"pull_count":1e9,"is_official":true},
    {"repo_name":"bitnami/nginx","name":"ignored","namespace":"ignored","id":7,"description":"By Bitnami"}]})";

} // namespace

TEST(SearchRecords, DecodeResultsWithAndWithoutRepoName)
{
    struct Case {
        const char *json;
        DockerHubRepository expected;
    };
    const QList<Case> cases{
        {R"({"repo_name":"bitnami/redis","name":"n","namespace":"s"})",
         {std::nullopt, u"redis"_s, u"bitnami"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {R"({"repo_name":"a/b/c"})", {std::nullopt, u"b/c"_s, u"a"_s, {}, {}, {}, {}}},
        {R"({"repo_name":"/solo"})", {std::nullopt, u"/solo"_s, u"solo"_s, {}, {}, {}, {}}},
        {R"({"repo_name":"/"})", {std::nullopt, u"/"_s, std::nullopt, {}, {}, {}, {}}},
        {R"({"repo_name":"nginx","name":"web","namespace":"team"})",
         {std::nullopt, u"web"_s, u"team"_s, {}, {}, {}, {}}},
        {R"({"repo_name":"nginx"})", {std::nullopt, u"nginx"_s, std::nullopt, {}, {}, {}, {}}},
        {R"({"name":"app","namespace":"me","id":3,"star_count":2.5,"pull_count":"many","is_official":1})",
         {3, u"app"_s, u"me"_s, {}, std::nullopt, std::nullopt, std::nullopt}},
        // Counts beyond 64 bits are absent, not a wrapped number.
        {R"({"name":"big","star_count":1e19,"pull_count":9223372036854775808})",
         {std::nullopt, u"big"_s, {}, {}, std::nullopt, std::nullopt, {}}},
        {R"({"description":null,"short_description":"short"})",
         {std::nullopt, u"unknown"_s, {}, u"short"_s, {}, {}, {}}},
        {R"({"repo_name":5,"description":"long","short_description":"short","is_official":false})",
         {std::nullopt, u"unknown"_s, {}, u"long"_s, {}, {}, false}},
    };
    for (const Case &c : cases) {
        const std::optional<DockerHubRepository> decoded =
            decodeDockerHubRepository(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(decoded) << c.json;
        EXPECT_EQ(*decoded, c.expected) << c.json;
    }
    EXPECT_EQ(
        decodeDockerHubRepository(QJsonDocument::fromJson(R"({"repo_name":"bitnami/redis"})").object())->id(),
        u"bitnami/redis"_s);
    EXPECT_EQ(decodeDockerHubRepository(QJsonDocument::fromJson(R"({"name":"nginx"})").object())->id(),
              u"library/nginx"_s);
    for (const char *body :
         {R"({"results":[{"name":"a"},"b"]})", R"({"results":{}})", R"({"count":1})", "[]", "x"})
        EXPECT_EQ(decodeDockerHubSearchResponse(body), std::nullopt) << body;
}

TEST(SearchReferences, QualifiedForEachRegistry)
{
    const Endpoints endpoints;
    struct Case {
        QString text;
        RegistryOption registry;
        std::optional<QString> customHost;
        QString expected;
    };
    const QList<Case> cases{
        {u" nginx "_s, RegistryOption::DockerHub, {}, u"docker.io/library/nginx"_s},
        {u"library/nginx"_s, RegistryOption::DockerHub, {}, u"docker.io/library/nginx"_s},
        {u"bitnami/nginx:1.25"_s, RegistryOption::DockerHub, {}, u"docker.io/bitnami/nginx:1.25"_s},
        {u"library/nginx"_s, RegistryOption::GitHub, {}, u"ghcr.io/library/nginx"_s},
        {u"owner/app"_s, RegistryOption::Quay, {}, u"quay.io/owner/app"_s},
        {u"owner/app"_s, RegistryOption::GitLab, {}, u"registry.gitlab.com/owner/app"_s},
        {u"app:1"_s, RegistryOption::Custom, {}, u"app:1"_s},
        {u"app:1"_s, RegistryOption::Custom, u"  "_s, u"app:1"_s},
        {u"app:1"_s, RegistryOption::Custom, u" my.registry:5000 "_s, u"my.registry:5000/app:1"_s},
        {u"localhost/app"_s, RegistryOption::GitHub, {}, u"localhost/app"_s},
        {u"my.host/app"_s, RegistryOption::DockerHub, {}, u"my.host/app"_s},
        {u"  "_s, RegistryOption::Quay, {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qualifiedReference(c.text, c.registry, c.customHost, endpoints), c.expected)
            << c.text.toStdString();

    EXPECT_TRUE(looksLikeReference(u" nginx:1.25 "_s));
    EXPECT_TRUE(looksLikeReference(u"bitnami/nginx"_s));
    EXPECT_FALSE(looksLikeReference(u"nginx"_s));
    EXPECT_FALSE(looksLikeReference(u"my image:1"_s));
    EXPECT_EQ(registryDisplayName(RegistryOption::GitHub), u"GitHub (GHCR)"_s);
    EXPECT_EQ(registryRawValue(RegistryOption::Custom, endpoints), u"custom"_s);
}

TEST_F(ImageSearch, ResultsArriveInOrderAndFailuresKeepThem)
{
    answer(u"nginx"_s, 200, twoResults);
    search().setSearchQuery(u" nginx\n"_s);
    await(search().searchImages());
    EXPECT_EQ(resultIds(), (QStringList{u"library/nginx"_s, u"bitnami/nginx"_s}));
    EXPECT_EQ(search().dockerHubResults().first().description, u"Official build"_s);
    EXPECT_EQ(search().dockerHubError(), QString());

    answer(u"busy"_s, 429, "slow down");
    search().setSearchQuery(u"busy"_s);
    await(search().searchImages());
    EXPECT_EQ(search().dockerHubError(), u"Docker Hub error: HTTP 429"_s);
    EXPECT_EQ(resultIds().size(), 2);

    const QByteArray unreadable = "<html>" + QByteArray(300, 'x') + "</html>";
    answer(u"broken"_s, 200, unreadable);
    search().setSearchQuery(u"broken"_s);
    await(search().searchImages());
    EXPECT_EQ(search().dockerHubError(),
              u"Response could not be read. "_s + QString::fromUtf8(unreadable.left(200)));
    EXPECT_EQ(resultIds().size(), 2);

    // 199 ASCII bytes, then a two-byte character cut in half: the excerpt is not text.
    answer(u"cut"_s, 200, QByteArray(199, 'y') + "\xc3\xa9");
    search().setSearchQuery(u"cut"_s);
    await(search().searchImages());
    EXPECT_EQ(search().dockerHubError(), u"Response could not be read. "_s);

    EXPECT_EQ(hub.requestedPaths().size(), 4);
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_TRUE(model->console().logEntries().isEmpty()); // the search records nothing
}

TEST_F(ImageSearch, QueryIsOneEncodedValue)
{
    answer(u"my%20image"_s, 200, R"({"results":[]})");
    answer(u"c%2B%2B%26page%3D2%23top"_s, 200, R"({"results":[{"name":"cpp"}]})");
    answer(u"caf%C3%A9"_s, 200, R"({"results":[{"name":"cafe"}]})");
    for (const QString &query : {u"my image"_s, u"c++&page=2#top"_s, u"café"_s}) {
        search().setSearchQuery(query);
        await(search().searchImages());
        EXPECT_EQ(search().dockerHubError(), QString()) << query.toStdString();
    }
    EXPECT_EQ(hub.requestedPaths(), (QStringList{u"/v2/search/repositories/?query=my%20image"_s,
                                                 u"/v2/search/repositories/?query=c%2B%2B%26page%3D2%23top"_s,
                                                 u"/v2/search/repositories/?query=caf%C3%A9"_s}));
    EXPECT_EQ(resultIds(), QStringList{u"library/cafe"_s});
}

TEST_F(ImageSearch, TransportFailureShowsItsDescriptionAndWhatToCheck)
{
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        endpoints.dockerHubSearchHost = u"127.0.0.1:%1"_s.arg(probe.serverPort());
    }
    ImageSearchArea closed(&model->imageArea(), endpoints);
    closed.setSearchQuery(u"nginx"_s);
    await(closed.searchImages());
    EXPECT_EQ(closed.dockerHubError(),
              u"Connection refused\nCheck the internet connection or the registry host."_s);
}

TEST_F(ImageSearch, ReferencesAndOtherRegistriesAreNotSearched)
{
    struct Case {
        QString query;
        RegistryOption registry;
        QString info;
    };
    const QList<Case> cases{
        {u"bitnami/nginx"_s, RegistryOption::DockerHub, u"Reference: docker.io/bitnami/nginx"_s},
        {u"nginx:1.25"_s, RegistryOption::DockerHub, u"Reference: docker.io/library/nginx:1.25"_s},
        {u"app"_s, RegistryOption::GitHub, u"Owner required (owner/image[:tag])."_s},
        {u"app"_s, RegistryOption::GitLab, u"Owner required (owner/image[:tag])."_s},
        {u"owner/app"_s, RegistryOption::Quay, u"Search is not available. Please use the Pull button."_s},
        {u"app"_s, RegistryOption::Custom, u"Search is not available. Please use the Pull button."_s},
        {u"   "_s, RegistryOption::GitHub, QString()},
    };
    answer(u"nginx"_s, 200, twoResults);
    for (const Case &c : cases) {
        search().setSelectedRegistry(RegistryOption::DockerHub);
        search().setSearchQuery(u"nginx"_s);
        await(search().searchImages());
        ASSERT_EQ(resultIds().size(), 2);
        search().setSelectedRegistry(c.registry);
        search().setSearchQuery(c.query);
        await(search().searchImages());
        EXPECT_EQ(search().dockerHubInfo(), c.info) << c.query.toStdString();
        EXPECT_TRUE(resultIds().isEmpty());
        EXPECT_EQ(search().dockerHubError(), QString());
    }
    EXPECT_EQ(hub.requestedPaths().size(), cases.size()); // only the "nginx" searches
}

TEST_F(ImageSearch, PullsQualifyForTheRegistrySelectedAtPullTime)
{
    answer(u"nginx"_s, 200, twoResults);
    search().setSearchQuery(u"nginx"_s);
    await(search().searchImages());

    await(search().pullSearchResult(u"library/nginx"_s));
    EXPECT_EQ(resultIds().size(), 2); // a result's pull leaves the results
    search().setSelectedRegistry(RegistryOption::GitHub);
    await(search().pullSearchResult(u"bitnami/nginx"_s));
    await(search().pullSearchResult(u"nginx"_s));
    EXPECT_EQ(search().dockerHubInfo(), u"Please provide owner/image[:tag]."_s);

    search().setSearchQuery(u"app"_s);
    await(search().pullSearchQuery());
    EXPECT_EQ(search().dockerHubInfo(), u"Please provide owner/image[:tag]."_s);

    search().setSelectedRegistry(RegistryOption::Custom);
    search().setSearchQuery(u" app:1 "_s);
    await(search().pullSearchQuery());
    EXPECT_EQ(search().dockerHubInfo(), QString());
    EXPECT_TRUE(resultIds().isEmpty()); // a query's pull clears the results
    search().setCustomRegistryHost(u"my.registry:5000"_s);
    await(search().pullSearchQuery());
    search().setSearchQuery(u"localhost/app"_s);
    await(search().pullSearchQuery());

    QStringList pulls;
    for (const QString &call : tool->calls()) {
        if (call.startsWith(u"image pull "_s))
            pulls.append(call.mid(11));
    }
    EXPECT_EQ(pulls, (QStringList{u"docker.io/library/nginx"_s, u"ghcr.io/bitnami/nginx"_s, u"app:1"_s,
                                  u"my.registry:5000/app:1"_s, u"localhost/app"_s}));
    EXPECT_EQ(model->console().lastCommand(), u"container image pull localhost/app"_s);
}

TEST(SearchRecords, ShortNamesTagListsAndTags)
{
    DockerHubRepository official{std::nullopt, u"redis"_s, u"library"_s, {}, {}, {}, {}};
    DockerHubRepository bare{std::nullopt, u"redis"_s, std::nullopt, {}, {}, {}, {}};
    DockerHubRepository owned{std::nullopt, u"redis"_s, u"bitnami"_s, {}, {}, {}, {}};
    EXPECT_EQ(official.shortName(), u"redis"_s);
    EXPECT_EQ(bare.shortName(), u"redis"_s);
    EXPECT_EQ(bare.id(), u"library/redis"_s); // still what is pulled
    EXPECT_EQ(owned.shortName(), u"bitnami/redis"_s);

    // In the answer's order, once each; names that cannot be tags are passed over.
    EXPECT_EQ(decodeDockerHubTags(R"({"count":9,"results":[{"name":"7.2"},{"name":"latest"},{"id":3},
              {"name":"7.2"},{"name":"-rm"},{"name":"a b"},{"name":7}]})"),
              (QStringList{u"7.2"_s, u"latest"_s}));
    EXPECT_EQ(decodeDockerHubTags(R"({"results":[]})"), QStringList());
    for (const char *unreadable : {"", "[]", R"({"results":{}})", "<html>"})
        EXPECT_EQ(decodeDockerHubTags(unreadable), std::nullopt) << unreadable;

    const struct {
        const char16_t *tag;
        bool valid;
    } tags[] = {{u"latest", true}, {u"1.25-alpine", true}, {u"_x", true},   {u"-x", false}, {u".x", false},
                {u"a b", false},   {u"a:b", false},        {u"a/b", false}, {u"", false},   {u"é", false}};
    for (const auto &c : tags)
        EXPECT_EQ(isValidImageTag(QString::fromUtf16(c.tag)), c.valid)
            << QString::fromUtf16(c.tag).toStdString();
    EXPECT_TRUE(isValidImageTag(QString(128, u'a')));
    EXPECT_FALSE(isValidImageTag(QString(129, u'a')));
}

// An answer that arrives after the user moved on (another search, another registry) changes
// nothing: the lines and rows belong to what the user looks at now.
TEST_F(ImageSearch, ALateAnswerOfASearchLeftBehindIsDropped)
{
    answer(u"busy"_s, 429, "slow down");
    answer(u"nginx"_s, 200, twoResults);
    search().setSearchQuery(u"busy"_s);
    QCoro::Task<> left = search().searchImages();
    EXPECT_TRUE(search().isSearching());
    search().setSelectedRegistry(RegistryOption::Custom);
    EXPECT_FALSE(search().isSearching());
    await(std::move(left));
    EXPECT_EQ(search().dockerHubError(), QString());
    EXPECT_FALSE(search().isSearching());

    search().setSelectedRegistry(RegistryOption::DockerHub);
    QCoro::Task<> failing = search().searchImages();
    search().setSearchQuery(u"nginx"_s);
    QCoro::Task<> newer = search().searchImages();
    await(std::move(newer));
    await(std::move(failing));
    EXPECT_EQ(search().dockerHubError(), QString());
    EXPECT_EQ(resultIds(), (QStringList{u"library/nginx"_s, u"bitnami/nginx"_s}));
    EXPECT_FALSE(search().isSearching());
    EXPECT_EQ(hub.requestedPaths().size(), 3);
}

TEST_F(ImageSearch, TagsOfAResultAndPullsAtATag)
{
    const QString tagsPath = u"/v2/repositories/bitnami/nginx/tags?page_size=100&ordering=last_updated"_s;
    hub.setRoute(tagsPath, HttpResponse{200, R"({"results":[{"name":"1.27"},{"name":"latest"}]})", {}});
    await(search().loadTags(u"bitnami/nginx"_s));
    EXPECT_EQ(search().tagsRepository(), u"bitnami/nginx"_s);
    EXPECT_EQ(search().resultTags(), (QStringList{u"1.27"_s, u"latest"_s}));
    // A repository without a list (404 here) has none; a name that would leave its path is not asked.
    await(search().loadTags(u"library/redis"_s));
    EXPECT_EQ(search().resultTags(), QStringList());
    // The answer for a repository left behind for another does not replace the other's tags.
    QCoro::Task<> leftBehind = search().loadTags(u"bitnami/nginx"_s);
    await(search().loadTags(u"library/.."_s));
    await(std::move(leftBehind));
    EXPECT_EQ(search().tagsRepository(), u"library/.."_s);
    EXPECT_EQ(search().resultTags(), QStringList());
    EXPECT_EQ(hub.requestedPaths().mid(0, 2),
              (QStringList{tagsPath, u"/v2/repositories/library/redis/tags?page_size="
                                     u"100&ordering=last_updated"_s}));

    await(search().pullSearchResult(u"bitnami/nginx"_s, u" 1.27 "_s));
    await(search().pullSearchResult(u"library/redis"_s, QString()));
    await(search().pullSearchResult(u"library/redis"_s, u"7 --rm"_s));
    EXPECT_TRUE(search().dockerHubInfo().contains(u"is not a tag"_s))
        << search().dockerHubInfo().toStdString();
    EXPECT_EQ(
        tool->calls().filter(u"image pull"_s),
        (QStringList{u"image pull docker.io/bitnami/nginx:1.27"_s, u"image pull docker.io/library/redis"_s}));
}
