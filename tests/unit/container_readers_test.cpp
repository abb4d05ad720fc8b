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
    for (const ContainerMount &mount : containerMounts(record))
        mounts.append({mount.source, mount.destination, mount.readOnly});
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
        EXPECT_EQ(containerProcess(record), ContainerProcess{}) << json;
        EXPECT_TRUE(containerPublishedPorts(record).isEmpty()) << json;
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
    // Without a type, a path is a bind mount and a name a volume.
    QList<MountKind> kinds;
    for (const ContainerMount &mount : containerMounts(record))
        kinds.append(mount.kind);
    EXPECT_EQ(kinds, (QList<MountKind>{MountKind::Bind, MountKind::Bind, MountKind::Bind, MountKind::Bind,
                                       MountKind::Volume}));
    EXPECT_EQ(containerMounts(record).last().volumeName, u"vol");
}

TEST(ContainerReaders, MountKindsOfTheTool)
{
    const JSONObject record = withConfiguration(R"({"mounts":[
        {"destination":"/tmp","options":[],"source":"tmpfs","type":{"tmpfs":{}}},
        {"destination":"/scratch","options":["size=67108864","mode=1777"],"source":"","type":{"tmpfs":{}}},
        {"destination":"/srv","options":["ro"],"source":"/Users/me/site","type":{"virtiofs":{}}},
        {"destination":"/data","options":[],"source":"/root/volumes/web2/volume.img",
         "type":{"volume":{"name":"web2","format":"ext4"}}},
        {"destination":"/anon","options":[],"source":"/root/volumes/0f4c1a2e/volume.img",
         "type":{"volume":{"format":"ext4"}}},
        {"destination":"/disk","options":[],"source":"/root/disk.img","type":{"block":{}}},
        {"destination":"/no-source","options":[],"source":"","type":{"virtiofs":{}}}
    ]})");
    struct Expected {
        MountKind kind;
        const char *destination;
        const char *volumeName;
    };
    const Expected expected[] = {
        {MountKind::Tmpfs, "/tmp", ""},
        {MountKind::Tmpfs, "/scratch", ""},
        {MountKind::Bind, "/srv", ""},
        {MountKind::Volume, "/data", "web2"},
        {MountKind::Volume, "/anon", "0f4c1a2e"}, // no name in the type: the disk image's folder
        {MountKind::Other, "/disk", ""},
    };
    const QList<ContainerMount> mounts = containerMounts(record);
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i].kind, expected[i].kind) << i;
        EXPECT_EQ(mounts[i].destination, QLatin1String(expected[i].destination)) << i;
        EXPECT_EQ(mounts[i].volumeName, QLatin1String(expected[i].volumeName)) << i;
    }
    EXPECT_EQ(mounts[1].options, (QStringList{QStringLiteral("size=67108864"), QStringLiteral("mode=1777")}));
    EXPECT_EQ(bindMountSources(record), QStringList{QStringLiteral("/Users/me/site")});
}

TEST(ContainerReaders, PublishedPorts)
{
    const JSONObject record = withConfiguration(R"({"publishedPorts":[
        {"containerPort":80,"count":1,"hostAddress":"0.0.0.0","hostPort":8080,"proto":"tcp"},
        {"containerPort":9000,"count":10,"hostAddress":"127.0.0.1","hostPort":8000,"proto":"UDP"},
        {"containerPort":53,"hostPort":5353,"count":0},
        {"containerPort":1,"count":"3"},
        "8080:80"
    ]})");
    const QList<PublishedPort> expected = {
        {QStringLiteral("0.0.0.0"), QStringLiteral("8080"), QStringLiteral("80"), QStringLiteral("tcp"), 1},
        {QStringLiteral("127.0.0.1"), QStringLiteral("8000"), QStringLiteral("9000"), QStringLiteral("udp"),
         10},
        {QString(), QStringLiteral("5353"), QStringLiteral("53"), QString(), 1},
    };
    EXPECT_EQ(containerPublishedPorts(record), expected);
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

TEST(ContainerReaders, Process)
{
    const std::tuple<const char *, const char *, QStringList> cases[] = {
        {R"({"executable":"sh","arguments":["-c",3,"echo hi"]})",
         "sh",
         {QStringLiteral("-c"), QStringLiteral("echo hi")}},
        {R"({"executable":"/bin/sh","arguments":[]})", "/bin/sh", {}},
        {R"({"arguments":[null,"nginx",{"x":1}]})", "", {QStringLiteral("nginx")}},
        {R"({"executable":null,"arguments":"sleep 1"})", "", {}},
    };
    for (const auto &[initProcess, executable, arguments] : cases) {
        const JSONObject record = withConfiguration(R"({"initProcess":)" + QByteArray(initProcess) + "}");
        EXPECT_EQ(containerProcess(record), (ContainerProcess{QLatin1String(executable), arguments}))
            << initProcess;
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

    EXPECT_EQ(containerProcess(web), (ContainerProcess{QStringLiteral("/usr/local/bin/entrypoint.sh"),
                                                       {QStringLiteral("nginx"), QStringLiteral("-g"),
                                                        QStringLiteral("daemon off;")}}));
    QList<MountKind> kinds;
    for (const ContainerMount &mount : containerMounts(web))
        kinds.append(mount.kind);
    EXPECT_EQ(kinds, (QList<MountKind>{MountKind::Bind, MountKind::Volume, MountKind::Bind}));
    EXPECT_EQ(containerMounts(web).at(1).volumeName, u"webdata");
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
