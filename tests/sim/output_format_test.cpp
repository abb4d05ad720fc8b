// The tool's JSON and table layouts against the byte-exact samples of the real tool.

#include "sim/SimHarness.h"

#include <QRegularExpression>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

struct LayoutCase {
    const char *fixture;
    const char *mode;
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.fixture << ' ' << c.mode;
}

class JsonLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every sample re-written by the tool's own JSON writer comes out byte for byte the same.
TEST_P(JsonLayout, RewritesTheRealToolsSamplesByteForByte)
{
    SimEnv env;
    const QByteArray sample =
        readFixture(QStringLiteral("container-cli/") + QString::fromUtf8(GetParam().fixture));
    const SimResult r =
        env.run({QStringLiteral("sim"), QStringLiteral("json"), QString::fromUtf8(GetParam().mode)}, sample);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, sample);
}

INSTANTIATE_TEST_SUITE_P(Samples, JsonLayout,
                         ::testing::Values(LayoutCase{"container-list.json", "--compact"},
                                           LayoutCase{"container-list.empty.json", "--compact"},
                                           LayoutCase{"image-list.json", "--compact"},
                                           LayoutCase{"volume-list.json", "--compact"},
                                           LayoutCase{"network-list.json", "--compact"},
                                           LayoutCase{"system-status-running.json", "--compact"},
                                           LayoutCase{"container-inspect-web-db.json", "--pretty"},
                                           LayoutCase{"image-inspect.json", "--pretty"},
                                           LayoutCase{"volume-inspect.json", "--pretty"},
                                           LayoutCase{"network-inspect.json", "--pretty"}));

TEST(JsonLayout, EscapesControlCharactersAndKeepsNonAscii)
{
    SimEnv env;
    const SimResult r =
        env.run(words("sim json --compact"), "{\"b\":\"a/b\\n\\u0001\xc3\xa9\",\"a\":[1,2.5,true]}");
    EXPECT_EQ(r.out, QByteArray("{\"a\":[1,2.5,true],\"b\":\"a\\/b\\n\\u0001\xc3\xa9\"}\n"));
}

class SeededOutput : public ::testing::Test {
  protected:
    void SetUp() override { env.seed(); }
    QJsonValue jsonOf(const char *args)
    {
        const SimResult r = env.run(words(args));
        EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err.constData();
        return parseJson(r.out);
    }
    SimEnv env;
};

TEST_F(SeededOutput, ContainerListAndInspectHaveTheRealShape)
{
    const QJsonValue reference = parseJson(readFixture(QStringLiteral("container-cli/container-list.json")));
    const QJsonValue ours = jsonOf("list --all --format json");
    expectSameShape(elementWithId(ours, QStringLiteral("web")),
                    elementWithId(reference, QStringLiteral("web")));
    expectSameShape(elementWithId(ours, QStringLiteral("db")),
                    elementWithId(reference, QStringLiteral("db")));
    // A created, never started container has no startedDate and no networks.
    QJsonObject created;
    for (const QJsonValue &v : ours.toArray()) {
        if (v.toObject().value(QStringLiteral("id")).toString().count(u'-') == 4)
            created = v.toObject();
    }
    expectSameShape(created,
                    elementWithId(reference, QStringLiteral("3f2b9c1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c")));

    const QJsonValue inspect = jsonOf("inspect web db");
    ASSERT_EQ(inspect.toArray().size(), 2);
    expectSameShape(
        elementWithId(inspect, QStringLiteral("web")),
        parseJson(readFixture(QStringLiteral("container-cli/container-inspect.json"))).toArray().at(0));

    for (const QJsonValue &v : jsonOf("list --format json").toArray())
        EXPECT_EQ(
            v.toObject().value(QStringLiteral("status")).toObject().value(QStringLiteral("state")).toString(),
            QStringLiteral("running"));
}

TEST_F(SeededOutput, ImageVolumeAndNetworkListsHaveTheRealShape)
{
    const QJsonValue images = jsonOf("image list --format json");
    const QJsonValue imageReference = parseJson(readFixture(QStringLiteral("container-cli/image-list.json")));
    // alpine was pulled with `image pull` (every platform), nginx by `run` (one variant).
    const QJsonObject alpine = images.toArray().at(0).toObject();
    EXPECT_EQ(
        alpine.value(QStringLiteral("configuration")).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("docker.io/library/alpine:3.20"));
    EXPECT_EQ(alpine.value(QStringLiteral("variants")).toArray().size(), 8);
    expectSameShape(alpine.value(QStringLiteral("configuration")),
                    imageReference.toArray().at(0).toObject().value(QStringLiteral("configuration")));
    expectSameShape(
        alpine.value(QStringLiteral("variants")).toArray().at(0).toObject().value(QStringLiteral("platform")),
        imageReference.toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("variants"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("platform")));
    QStringList names;
    for (const QJsonValue &v : images.toArray())
        names.append(v.toObject()
                         .value(QStringLiteral("configuration"))
                         .toObject()
                         .value(QStringLiteral("name"))
                         .toString());
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    for (const QJsonValue &v : images.toArray()) { // the id is the index digest without "sha256:"
        const QString digest = v.toObject()
                                   .value(QStringLiteral("configuration"))
                                   .toObject()
                                   .value(QStringLiteral("descriptor"))
                                   .toObject()
                                   .value(QStringLiteral("digest"))
                                   .toString();
        EXPECT_EQ(QStringLiteral("sha256:") + v.toObject().value(QStringLiteral("id")).toString(), digest);
    }

    const QJsonValue nginx = jsonOf("image inspect nginx");
    expectSameShape(nginx, parseJson(readFixture(QStringLiteral("container-cli/image-inspect.json"))));

    const QJsonValue volumes = jsonOf("volume list --format json");
    const QJsonValue volumeReference =
        parseJson(readFixture(QStringLiteral("container-cli/volume-list.json")));
    expectSameShape(elementWithId(volumes, QStringLiteral("pgdata")),
                    elementWithId(volumeReference, QStringLiteral("pgdata")));
    expectSameShape(jsonOf("volume inspect webdata"),
                    parseJson(readFixture(QStringLiteral("container-cli/volume-inspect.json"))));

    const QJsonValue networks = jsonOf("network list --format json");
    expectSameShape(networks, parseJson(readFixture(QStringLiteral("container-cli/network-list.json"))));
    expectSameShape(jsonOf("network inspect default"),
                    parseJson(readFixture(QStringLiteral("container-cli/network-inspect.json"))));
    expectSameShape(jsonOf("system status --format json"),
                    parseJson(readFixture(QStringLiteral("container-cli/system-status-running.json"))));
}

TEST_F(SeededOutput, ListsAreOneCompactLineAndInspectIsPretty)
{
    const SimResult list = env.run(words("list --all --format json"));
    EXPECT_TRUE(list.out.endsWith("]\n"));
    EXPECT_EQ(list.out.count('\n'), 1);
    EXPECT_TRUE(list.out.contains("\"docker.io\\/library\\/nginx:latest\""));
    EXPECT_FALSE(list.out.contains("null"));
    static const QRegularExpression date(QStringLiteral("\"(creationDate|startedDate)\":\"([^\"]*)\""));
    auto it = date.globalMatch(QString::fromUtf8(list.out));
    int dates = 0;
    for (; it.hasNext(); ++dates)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                        .match(it.next().captured(2))
                        .hasMatch());
    EXPECT_GT(dates, 5);

    const SimResult inspect = env.run(words("inspect web"));
    EXPECT_TRUE(
        inspect.out.startsWith("[\n  {\n    \"configuration\" : {\n      \"capAdd\" : [\n\n      ],\n"));
    EXPECT_TRUE(inspect.out.endsWith("\n  }\n]\n"));
}

struct TableCase {
    const char *args;
    const char *headerFixture; // a sample whose first line is the expected header
};

void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.args;
}

class TableHeaders : public SeededOutput, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableHeaders, MatchTheRealColumnsAndPadding)
{
    const SimResult r = env.run(words(GetParam().args));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    const QByteArray referenceHeader =
        readFixture(QStringLiteral("container-cli/") + QString::fromUtf8(GetParam().headerFixture))
            .split('\n')
            .first();
    // Same column names in the same order; each column but the last padded to its widest cell + 2.
    EXPECT_EQ(lines.first().simplified(), referenceHeader.simplified());
    QList<qsizetype> starts;
    const QByteArray header = lines.first();
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header[i] != ' ' && (i == 0 || header[i - 1] == ' '))
            starts.append(i);
    }
    for (const QByteArray &line : lines.mid(1, lines.size() - 2)) {
        for (qsizetype c = 1; c < starts.size(); ++c) {
            ASSERT_GE(line.size(), starts[c]) << line.constData();
            EXPECT_EQ(line.mid(starts[c] - 2, 2), QByteArray("  ")) << line.constData();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableHeaders,
                         ::testing::Values(TableCase{"list --all", "container-list.table.txt"},
                                           TableCase{"image list", "image-list.table.txt"},
                                           TableCase{"volume list", "volume-list.table.txt"},
                                           TableCase{"network list", "network-list.table.txt"},
                                           TableCase{"system status", "system-status-running.txt"}));

TEST(EmptyState, ListsPrintTheRealEmptyForms)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --disable-kernel-install")).exitCode, 0);
    EXPECT_EQ(env.run(words("list --all --format json")).out,
              readFixture(QStringLiteral("container-cli/container-list.empty.json")));
    EXPECT_EQ(env.run(words("list --all")).out,
              readFixture(QStringLiteral("container-cli/container-list.empty.table.txt")));
    const SimResult quiet = env.run(words("list -a -q"));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.out.isEmpty());
}

} // namespace
