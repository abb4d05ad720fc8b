// Image references, Bearer challenges and manifest bodies, read without a network.
#include "registry/ImageReference.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

const QString hub = u"docker.io"_s;

struct ReferenceCase {
    QString text;
    std::optional<ParsedImageReference> expected;
};

} // namespace

TEST(ImageReference, SplitsRegistryRepositoryAndTagOrDigest)
{
    const QList<ReferenceCase> cases{
        {u"nginx"_s, ParsedImageReference{hub, u"nginx"_s, u"latest"_s}},
        {u"  team/app:1.2 \n"_s, ParsedImageReference{hub, u"team/app"_s, u"1.2"_s}},
        {u"localhost:5000/team/app:1.2"_s,
         ParsedImageReference{u"localhost:5000"_s, u"team/app"_s, u"1.2"_s}},
        {u"localhost/app"_s, ParsedImageReference{u"localhost"_s, u"app"_s, u"latest"_s}},
        // The registry is told from the trimmed text.
        {u"  localhost/app "_s, ParsedImageReference{u"localhost"_s, u"app"_s, u"latest"_s}},
        {u"ghcr.io/owner/app"_s, ParsedImageReference{u"ghcr.io"_s, u"owner/app"_s, u"latest"_s}},
        // The last ":" before a later "/" is a port, not a tag.
        {u"team/app:1/x"_s, ParsedImageReference{hub, u"team/app:1/x"_s, u"latest"_s}},
        // Everything after the first "@" is the reference; a tag before it stays in the repository.
        {u"app:1@sha256:abc@x"_s, ParsedImageReference{hub, u"app:1"_s, u"sha256:abc@x"_s}},
        {u"app:"_s, ParsedImageReference{hub, u"app"_s, QString()}},
        {u"Team/App:V1"_s, ParsedImageReference{hub, u"Team/App"_s, u"V1"_s}},
        {u"ghcr.io/"_s, std::nullopt},
        {u"ghcr.io//app"_s, ParsedImageReference{u"ghcr.io"_s, u"/app"_s, u"latest"_s}},
        {u":tag"_s, std::nullopt},
        {u"@sha256:abc"_s, std::nullopt},
        {u" \n\t"_s, std::nullopt},
        // A leading "-" would be read as an option by the tool.
        {u"-x"_s, std::nullopt},
        {u" --help:latest"_s, std::nullopt},
    };
    for (const ReferenceCase &c : cases)
        EXPECT_EQ(parseImageReference(c.text, hub), c.expected) << c.text.toStdString();
}

TEST(ImageReference, RegistryComponentNeedsADotAColonOrLocalhostBeforeTheFirstSlash)
{
    const QList<QPair<QString, bool>> cases{
        {u"nginx"_s, false},        {u"localhost:5000"_s, false}, {u"team/app"_s, false},
        {u"localhost/app"_s, true}, {u"Localhost/app"_s, false},  {u"my.host/app"_s, true},
        {u"host:1/app"_s, true},    {u"a/b.c/d"_s, false},        {u"/app"_s, false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(isRegistryComponent(text), expected) << text.toStdString();
}

TEST(BearerChallenge, ReadsParametersLikeTheRegistriesWriteThem)
{
    using Map = QMap<QString, QString>;
    const QList<QPair<QString, std::optional<Map>>> cases{
        {uR"(Bearer realm="https://auth/token",service="registry",scope="repository:a/b:pull")"_s,
         Map{{u"realm"_s, u"https://auth/token"_s},
             {u"service"_s, u"registry"_s},
             {u"scope"_s, u"repository:a/b:pull"_s}}},
        {uR"(  bEaReR  realm = "r" , , service=s )"_s, Map{{u"realm"_s, u"r"_s}, {u"service"_s, u"s"_s}}},
        // Keys keep their case; a later duplicate wins; a value may hold "=".
        {uR"(Bearer Realm="a",realm="b",realm="c=d")"_s, Map{{u"Realm"_s, u"a"_s}, {u"realm"_s, u"c=d"_s}}},
        // A leading "=" is skipped; pieces without a value or key are ignored.
        {uR"(Bearer =realm=x,novalue=,=,justtext,q=")"_s, Map{{u"realm"_s, u"x"_s}, {u"q"_s, QString()}}},
        // Commas inside quotes split too.
        {uR"(Bearer scope="a,b")"_s, Map{{u"scope"_s, u"\"a"_s}}},
        {uR"(Basic realm="basic")"_s, std::nullopt},
        {u"Bearer"_s, std::nullopt},
        {u"Bearer ,,,"_s, std::nullopt},
        {u"authentication required"_s, std::nullopt},
    };
    for (const auto &[header, expected] : cases)
        EXPECT_EQ(parseBearerChallenge(header), expected) << header.toStdString();
}

TEST(ManifestBody, ChoosesTheConfigDigestOrTheLinuxArm64Entry)
{
    const QList<QPair<QByteArray, std::optional<QString>>> cases{
        {R"({"config":{"digest":"sha256:cfg"},"manifests":[{"digest":"sha256:m"}]})", u"sha256:cfg"_s},
        {R"({"manifests":[{"digest":"sha256:amd","platform":{"os":"linux","architecture":"amd64"}},
                          {"digest":"sha256:arm","platform":{"os":"Linux","architecture":"ARM64","variant":"v8"}}]})",
         u"sha256:arm"_s},
        {R"({"manifests":[{"digest":"sha256:amd","platform":{"os":"linux","architecture":"amd64"}}]})",
         u"sha256:amd"_s},
        // The matching entry has no text digest: the first entry's digest.
        {R"({"manifests":[{"digest":"sha256:first"},{"digest":5,"platform":{"os":"linux","architecture":"arm64"}}]})",
         u"sha256:first"_s},
        // The first matching entry decides, even when a later one has a text digest.
        {R"({"manifests":[{"digest":"sha256:first"},{"digest":5,"platform":{"os":"linux","architecture":"arm64"}},
                          {"digest":"sha256:arm2","platform":{"os":"linux","architecture":"arm64"}}]})",
         u"sha256:first"_s},
        {R"({"config":{"digest":7},"manifests":[{"digest":"sha256:m"}]})", u"sha256:m"_s},
        {R"({"manifests":[{"digest":"sha256:m"},"text"]})", std::nullopt},
        {R"({"manifests":[]})", std::nullopt},
        {R"({"manifests":[{"digest":1}]})", std::nullopt},
        {R"([{"config":{"digest":"sha256:cfg"}}])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(manifestDigest(body), expected) << body.toStdString();
}

TEST(ManifestBody, TargetPlatformIsLinuxArm64WithoutVariantCheck)
{
    const auto entry = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
    EXPECT_TRUE(
        matchesTargetPlatform(entry(R"({"platform":{"os":"linux","architecture":"arm64","variant":"v7"}})")));
    EXPECT_FALSE(matchesTargetPlatform(entry(R"({"platform":{"os":"darwin","architecture":"arm64"}})")));
    EXPECT_FALSE(matchesTargetPlatform(entry(R"({"platform":"linux/arm64"})")));
    EXPECT_FALSE(matchesTargetPlatform(entry(R"({"platform":{"os":"linux","architecture":1}})")));
}

TEST(ManifestAccept, IsTheFourMediaTypesInOrder)
{
    EXPECT_EQ(manifestAcceptHeader.size(), 196);
    EXPECT_TRUE(manifestAcceptHeader.startsWith(u"application/vnd.oci.image.index.v1+json, "_s));
    EXPECT_TRUE(manifestAcceptHeader.endsWith(u", application/vnd.docker.distribution.manifest.v2+json"_s));
}
