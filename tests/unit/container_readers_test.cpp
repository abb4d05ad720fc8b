#include "records/ContainerReaders.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace moorline;

namespace {

JSONObject object(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    EXPECT_TRUE(document.isObject()) << json.constData();
    return document.object();
}

// A container record whose configuration is the given JSON text.
JSONObject withConfiguration(const QByteArray &configuration)
{
    return object(R"({"id":"c","configuration":)" + configuration + "}");
}

JSONObject inspectedWeb()
{
    const auto objects =
        parseJSONObjectArray(test::readFixture(QStringLiteral("container-cli/container-inspect.json")));
    EXPECT_TRUE(objects && objects->size() == 1);
    return objects && !objects->isEmpty() ? objects->first() : JSONObject();
}

struct Mount {
    QString host;
    QString container;
    bool readOnly;
    friend bool operator==(const Mount &, const Mount &) = default;
};

QList<Mount> mountsOf(const JSONObject &record)
{
    QList<Mount> mounts;
    for (const RunVolumeMapping &volume : containerMounts(record))
        mounts.append({volume.hostPath, volume.containerPath, volume.readOnly});
    return mounts;
}

QList<std::pair<QString, QString>> environmentOf(const JSONObject &record)
{
    QList<std::pair<QString, QString>> pairs;
    for (const RunEnvVar &variable : containerEnvironment(record))
        pairs.append({variable.key, variable.value});
    return pairs;
}

} // namespace

TEST(ContainerReaders, DefaultsWithoutUsableConfiguration)
{
    const char *records[] = {
        R"({})",
        R"({"configuration":"web"})",
        R"({"configuration":[{"image":"alpine","mounts":[]}]})",
        R"({"configuration":null})",
        R"({"configuration":{}})",
        // members of the wrong kind
        R"({"configuration":{"image":null,"mounts":{"source":"/a","destination":"/b"},"initProcess":[],"resources":"big"}})",
        R"({"configuration":{"initProcess":{"environment":"A=1","arguments":"sh"},"resources":{"cpus":true,"memoryInBytes":[]}}})",
        // at the top level, where the readers do not look
        R"({"image":"alpine","mounts":[{"source":"/a","destination":"/b"}],"resources":{"cpus":2}})",
    };
    for (const char *json : records) {
        const JSONObject record = object(json);
        EXPECT_EQ(containerImageReference(record), std::nullopt) << json;
        EXPECT_TRUE(containerMounts(record).isEmpty()) << json;
        EXPECT_EQ(entrypointScriptMount(record), EntrypointScriptMount{}) << json;
        EXPECT_TRUE(containerEnvironment(record).isEmpty()) << json;
        EXPECT_EQ(containerCommand(record), u"") << json;
        EXPECT_EQ(containerResources(record), ContainerResources{}) << json;
    }
}

TEST(ContainerReaders, ImageReference)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {R"({"image":{"reference":null,"name":"n"}})", QStringLiteral("n")},
        {R"({"image":{"descriptor":{"size":1}},"Image":"x"})", std::nullopt},
        {R"({"image":{"image":"lower","Image":"upper"}})", QStringLiteral("lower")},
        {R"({"image":{"reference":"r","name":"n"}})", QStringLiteral("r")},
        {R"({"image":7})", QStringLiteral("7.0")},
        {R"({"image":""})", QStringLiteral("")},
        {R"({"image":null,"Image":"x"})", QStringLiteral("x")},
        {R"({"image":["alpine"]})", std::nullopt},
    };
    for (const auto &[configuration, expected] : cases)
        EXPECT_EQ(containerImageReference(withConfiguration(configuration)), expected) << configuration;
}

TEST(ContainerReaders, ReadOnlyMountFlag)
{
    const std::pair<const char *, bool> cases[] = {
        {R"({"options":["RO"]})", true},
        {R"({"options":["rw","ReadOnly"]})", true},
        {R"({"options":[1,null,"ro"]})", true},
        {R"({"options":["rw"],"readOnly":true})", true},
        {R"({"options":["rw"],"readOnly":false})", false},
        {R"({"readOnly":"true"})", false},
        {R"({"readOnly":1})", false},
        {R"({"options":"ro"})", false},
        {R"({"options":["ro=1","r-o"]})", false},
        {R"({})", false},
        // 1.x mounts carry their kind as an object; only the options count
        {R"({"options":["ro"],"type":{"virtiofs":{}}})", true},
    };
    for (const auto &[mount, readOnly] : cases)
        EXPECT_EQ(isReadOnlyMount(object(mount)), readOnly) << mount;
}

TEST(ContainerReaders, Mounts)
{
    const JSONObject record = withConfiguration(R"({"mounts":[
        {"source":null,"Source":"/data","destination":"/d"},
        {"source":"/h","Destination":"/D","options":["RO"]},
        {"Source":"/t","target":"/tt","readOnly":true},
        {"source":"/n","Target":5},
        {"source":"","destination":"/empty-source"},
        {"source":"/no-destination"},
        {"destination":"/no-source"},
        "/x:/y",
        {"source":"vol","destination":"/v","readOnly":"true"}
    ]})");
    const QList<Mount> expected = {
        {QStringLiteral("/data"), QStringLiteral("/d"), false},
        {QStringLiteral("/h"), QStringLiteral("/D"), true},
        {QStringLiteral("/t"), QStringLiteral("/tt"), true},
        {QStringLiteral("/n"), QStringLiteral("5.0"), false},
        {QStringLiteral("vol"), QStringLiteral("/v"), false},
    };
    EXPECT_EQ(mountsOf(record), expected);

    QSet<QUuid> ids;
    for (const RunVolumeMapping &volume : containerMounts(record))
        ids.insert(volume.id);
    EXPECT_EQ(ids.size(), expected.size());
    EXPECT_FALSE(ids.contains(QUuid()));
}

TEST(ContainerReaders, EntrypointScriptMount)
{
    const std::pair<const char *, EntrypointScriptMount> cases[] = {
        {R"([{"source":"/a","destination":"/x"},{"source":"/s1","destination":"/usr/local/bin/entrypoint.sh"},
             {"source":"/s2","destination":"/usr/local/bin/entrypoint.sh"}])",
         {true, QStringLiteral("/s1")}},
        {R"([{"Source":"/s","Target":"/usr/local/bin/entrypoint.sh"}])", {true, QStringLiteral("/s")}},
        // a match without a source is still the script mount
        {R"([{"destination":"/usr/local/bin/entrypoint.sh"}])", {true, QString()}},
        {R"([{"source":"/s","destination":"/usr/local/bin/entrypoint.sh/"},
             {"source":"/s","destination":"/usr/local/bin/Entrypoint.sh"}])",
         {}},
        {R"(["/usr/local/bin/entrypoint.sh"])", {}},
        {R"({"source":"/s","destination":"/usr/local/bin/entrypoint.sh"})", {}},
    };
    for (const auto &[mounts, expected] : cases) {
        const EntrypointScriptMount found =
            entrypointScriptMount(withConfiguration(R"({"mounts":)" + QByteArray(mounts) + "}"));
        EXPECT_EQ(found.found, expected.found) << mounts;
        EXPECT_EQ(found.hostPath, expected.hostPath) << mounts;
    }
}

TEST(ContainerReaders, Environment)
{
    using Pair = std::pair<QString, QString>;
    const JSONObject record = withConfiguration(
        R"({"initProcess":{"environment":["A=1","B=","=C","D=x=y",42,"","=","E","F==g",null]}})");
    const QList<Pair> expected = {
        {QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QString()},
        {QStringLiteral("C"), QString()},           {QStringLiteral("D"), QStringLiteral("x=y")},
        {QStringLiteral("E"), QString()},           {QStringLiteral("F"), QStringLiteral("=g")},
    };
    EXPECT_EQ(environmentOf(record), expected);

    const QList<RunEnvVar> variables = containerEnvironment(record);
    ASSERT_EQ(variables.size(), 6);
    EXPECT_FALSE(variables[0].id.isNull());
    EXPECT_NE(variables[0].id, variables[1].id);
}

TEST(ContainerReaders, Command)
{
    const std::pair<const char *, const char *> cases[] = {
        {R"({"arguments":["sh","-c",3,"echo hi"]})", "sh -c echo hi"},
        {R"({"arguments":[]})", ""},
        {R"({"arguments":[null,"nginx",{"x":1}]})", "nginx"},
        {R"({"executable":"/bin/sh"})", ""},
    };
    for (const auto &[initProcess, command] : cases) {
        const JSONObject record = withConfiguration(R"({"initProcess":)" + QByteArray(initProcess) + "}");
        EXPECT_EQ(containerCommand(record), QLatin1String(command)) << initProcess;
    }
}

TEST(ContainerReaders, Resources)
{
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {R"({"cpus":2,"memoryInBytes":4294967296})", "2", "4g"},
        {R"({"cpus":2.5,"memoryInBytes":536870912})", "2.5", "512m"},
        {R"({"cpus":"4","memoryInBytes":1000})", "4", "1000"},
        {R"({"cpus":4.0,"memoryInBytes":1610612736})", "4", "1536m"},
        {R"({"memoryInBytes":0})", "", "0g"},
        {R"({"memoryInBytes":"2g"})", "", "2g"},
        // the fraction of a byte count is dropped
        {R"({"memoryInBytes":1073741824.75})", "", "1g"},
        {R"({"memoryInBytes":1048577.5})", "", "1048577"},
        {R"({"cpus":null,"memoryInBytes":false})", "", ""},
        {R"({"cpus":[2],"memoryInBytes":{"bytes":1}})", "", ""},
    };
    for (const auto &[resources, cpus, memory] : cases) {
        const ContainerResources read =
            containerResources(withConfiguration(R"({"resources":)" + QByteArray(resources) + "}"));
        EXPECT_EQ(read.cpus, QLatin1String(cpus)) << resources;
        EXPECT_EQ(read.memory, QLatin1String(memory)) << resources;
    }
}

TEST(ContainerReaders, FolderKey)
{
    struct Case {
        const char *raw;
        const char *id;
        const char *name;
        const char *key;
    };
    const Case cases[] = {
        {R"({"configuration":{"id":"abc"}})", "row-id", "row-name", "abc"},
        {R"({"configuration":{"Name":"cfg-name"}})", "row-id", "row-name", "cfg-name"},
        {R"({"configuration":{"id":null,"ID":"upper"}})", "row-id", "row-name", "upper"},
        {R"({"configuration":{"id":{"value":"x"}}})", "row-id", "row-name", "row-id"},
        {R"({"configuration":"abc"})", "row-id", "row-name", "row-id"},
        {R"({})", "", "row-name", "row-name"},
    };
    for (const Case &c : cases) {
        ContainerListItem row;
        row.raw = object(c.raw);
        row.id = QLatin1String(c.id);
        row.name = QLatin1String(c.name);
        EXPECT_EQ(containerFolderKey(row), QLatin1String(c.key)) << c.raw;
    }
}

TEST(ContainerReadersFixtures, Inspect1x)
{
    const JSONObject web = inspectedWeb();
    EXPECT_EQ(containerImageReference(web), QStringLiteral("docker.io/library/nginx:latest"));

    // 1.x mounts: "type" is an object and read-only comes from the options
    const QList<Mount> expectedMounts = {
        {QStringLiteral("/Users/alice/projects/site/public"), QStringLiteral("/usr/share/nginx/html"), true},
        {QStringLiteral(
             "/Users/alice/Library/Application Support/com.apple.container/volumes/webdata/volume.img"),
         QStringLiteral("/var/cache/nginx"), false},
        {QStringLiteral("/Users/alice/projects/site/entrypoint.sh"),
         QStringLiteral("/usr/local/bin/entrypoint.sh"), false},
    };
    EXPECT_EQ(mountsOf(web), expectedMounts);
    EXPECT_EQ(entrypointScriptMount(web),
              (EntrypointScriptMount{true, QStringLiteral("/Users/alice/projects/site/entrypoint.sh")}));

    // the tool does not keep the environment's order
    QMap<QString, QString> environment;
    for (const auto &[key, value] : environmentOf(web))
        environment.insert(key, value);
    EXPECT_EQ(environment.size(), 8);
    EXPECT_EQ(environment.value(QStringLiteral("APP_ENV")), u"production");
    EXPECT_EQ(environment.value(QStringLiteral("NJS_RELEASE")), u"1~bookworm");
    EXPECT_EQ(environment.value(QStringLiteral("PATH")),
              u"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");

    EXPECT_EQ(containerCommand(web), u"nginx -g daemon off;");
    EXPECT_EQ(containerResources(web), (ContainerResources{QStringLiteral("2"), QStringLiteral("2g")}));

    ContainerListItem row = containerListItem(web);
    EXPECT_EQ(containerFolderKey(row), u"web");
}

TEST(ContainerReadersFixtures, ContainerListBefore1x)
{
    const auto objects = parseJSONObjectArray(
        test::readFixture(QStringLiteral("container-cli/legacy-pre-1.0/container-list.0.12.json")));
    ASSERT_TRUE(objects && objects->size() == 3);
    const JSONObject &db = objects->at(1);
    EXPECT_EQ(containerImageReference(db), QStringLiteral("docker.io/library/postgres:16"));
    EXPECT_EQ(mountsOf(db).size(), 2);
    EXPECT_EQ(entrypointScriptMount(objects->at(0)).found, true);
    EXPECT_EQ(entrypointScriptMount(db).found, false);
    EXPECT_EQ(containerFolderKey(containerListItem(db)), u"db");
}
