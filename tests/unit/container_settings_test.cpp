// The complete reading of a container's settings and the run options that give them back.
#include "records/ContainerSettings.h"
#include "state/run/RecreateArguments.h"
#include "state/run/SettingsRows.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

QList<JSONObject> fixtureRecords(const QString &fixture)
{
    const auto objects = parseJSONObjectArray(test::readFixture(fixture));
    EXPECT_TRUE(objects && !objects->isEmpty()) << fixture.toStdString();
    return objects.value_or(QList<JSONObject>());
}

JSONObject withConfiguration(const char *configuration)
{
    const QByteArray json = R"({"id":"c","configuration":)" + QByteArray(configuration) + "}";
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json.constData();
    return document.object();
}

// Whether `part` appears in `whole` as consecutive elements.
bool containsRun(const QStringList &whole, const QStringList &part)
{
    for (qsizetype i = 0; i + part.size() <= whole.size(); ++i) {
        if (whole.mid(i, part.size()) == part)
            return true;
    }
    return false;
}

ContainerSettings expectedWeb()
{
    ContainerSettings web;
    web.image = u"docker.io/library/nginx:latest"_s;
    web.name = u"web"_s;
    web.cpus = u"2"_s;
    web.memory = u"2g"_s;
    web.mounts = {
        {MountKind::Bind,
         u"/Users/alice/projects/site/public"_s,
         u"/usr/share/nginx/html"_s,
         QString(),
         {u"ro"_s},
         true},
        {MountKind::Volume,
         u"/Users/alice/Library/Application Support/com.apple.container/volumes/webdata/volume.img"_s,
         u"/var/cache/nginx"_s,
         u"webdata"_s,
         {},
         false},
        {MountKind::Bind,
         u"/Users/alice/projects/site/entrypoint.sh"_s,
         u"/usr/local/bin/entrypoint.sh"_s,
         QString(),
         {},
         false}};
    web.ports = {{u"0.0.0.0"_s, u"8080"_s, u"80"_s, u"tcp"_s, 1},
                 {u"127.0.0.1"_s, u"8443"_s, u"443"_s, u"tcp"_s, 1}};
    web.environment = {
        u"APP_ENV=production"_s,     u"DYNPKG_RELEASE=1~bookworm"_s,
        u"NGINX_VERSION=1.29.1"_s,   u"NJS_RELEASE=1~bookworm"_s,
        u"NJS_VERSION=0.9.1"_s,      u"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"_s,
        u"PKG_RELEASE=1~bookworm"_s, u"TZ=Europe/Berlin"_s};
    web.process = {u"/usr/local/bin/entrypoint.sh"_s, {u"nginx"_s, u"-g"_s, u"daemon off;"_s}};
    web.workingDirectory = u"/"_s;
    web.user = {QString(), 0u, 0u};
    web.labels = {{u"com.example.project"_s, u"site"_s}, {u"tier"_s, u"frontend"_s}};
    web.networks = QList<NetworkAttachment>{{u"default"_s, QString(), 1280}};
    web.dns = DnsSettings{{u"1.1.1.1"_s}, QString(), {}, {}};
    web.os = u"linux"_s;
    web.architecture = u"arm64"_s;
    web.runtime = u"container-runtime-linux"_s;
    return web;
}

} // namespace

TEST(ContainerSettings, ReadsBothOutputShapes)
{
    const ContainerSettings web = expectedWeb();
    EXPECT_EQ(containerSettings(fixtureRecords(u"container-cli/container-inspect.json"_s).value(0)), web);
    const QList<JSONObject> legacy =
        fixtureRecords(u"container-cli/legacy-pre-1.0/container-list.0.12.json"_s);
    ASSERT_EQ(legacy.size(), 3);
    EXPECT_EQ(containerSettings(legacy.at(0)), web);

    ContainerSettings db;
    db.image = u"docker.io/library/postgres:16"_s;
    db.name = u"db"_s;
    db.cpus = u"4"_s;
    db.memory = u"1g"_s;
    db.mounts = {{MountKind::Tmpfs, u"tmpfs"_s, u"/tmp"_s, QString(), {}, false},
                 {MountKind::Volume,
                  u"/Users/alice/Library/Application Support/com.apple.container/volumes/pgdata/volume.img"_s,
                  u"/var/lib/postgresql/data"_s,
                  u"pgdata"_s,
                  {},
                  false}};
    db.ports = {{u"127.0.0.1"_s, u"5432"_s, u"5432"_s, u"tcp"_s, 1}};
    db.environment = {
        u"GOSU_VERSION=1.17"_s,
        u"LANG=en_US.utf8"_s,
        u"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/lib/postgresql/16/bin"_s,
        u"PGDATA=/var/lib/postgresql/data"_s,
        u"PG_MAJOR=16"_s,
        u"PG_VERSION=16.10-1.pgdg12+1"_s,
        u"POSTGRES_DB=app"_s,
        u"POSTGRES_PASSWORD=example"_s};
    db.process = {u"docker-entrypoint.sh"_s, {u"postgres"_s}};
    db.workingDirectory = u"/"_s;
    db.user = {QString(), 0u, 0u};
    db.networks = QList<NetworkAttachment>{{u"default"_s, QString(), 1280}};
    db.os = u"linux"_s;
    db.architecture = u"arm64"_s;
    db.runtime = u"container-runtime-linux"_s;
    EXPECT_EQ(containerSettings(legacy.at(1)), db);
}

TEST(ContainerSettings, ReadsWhatOlderAndPartialRecordsHold)
{
    // Untyped mounts (a path is a bind mount, a name a volume), the image as plain text, a raw user.
    const ContainerSettings old = containerSettings(withConfiguration(R"({
        "image":"alpine:3.20","mounts":[{"source":"/srv","destination":"/srv"},
                                        {"Source":"data","Destination":"/data"}],
        "initProcess":{"executable":"sh","arguments":["-c","echo 'a b'"],"user":{"raw":{"userString":"nobody"}}},
        "resources":{"cpus":1,"memoryInBytes":209715201}})"));
    EXPECT_EQ(old.image, u"alpine:3.20"_s);
    EXPECT_EQ(old.name, u"c"_s);
    ASSERT_EQ(old.mounts.size(), 2);
    EXPECT_EQ(old.mounts.at(0).kind, MountKind::Bind);
    EXPECT_EQ(old.mounts.at(1).volumeName, u"data"_s);
    EXPECT_EQ(old.process, (ContainerProcess{u"sh"_s, {u"-c"_s, u"echo 'a b'"_s}}));
    EXPECT_EQ(old.user, (ProcessUser{u"nobody"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(old.memory, u"209715201b"_s); // not whole MiB: bytes, with a unit
    // A process but no "dns": made with --no-dns. Neither: nothing is known.
    EXPECT_EQ(old.dns, std::nullopt);
    EXPECT_EQ(containerSettings(withConfiguration("{}")).dns, DnsSettings{});
    EXPECT_EQ(containerSettings(withConfiguration("{}")).networks, std::nullopt);
    EXPECT_EQ(containerSettings(JSONObject()), ContainerSettings());
}

TEST(RecreateArguments, EachSettingAsTheToolTakesIt)
{
    struct Case {
        const char *configuration;
        QStringList expected; // consecutive options
    };
    const Case cases[] = {
        {R"({"initProcess":{"executable":"sh","arguments":["-c","printf '%s' \"a b\""]}})",
         {u"alpine"_s, u"-c"_s, u"printf '%s' \"a b\""_s}},
        {R"({"initProcess":{"executable":"httpd-foreground","arguments":[]}})",
         {u"--entrypoint"_s, u"httpd-foreground"_s}},
        {R"({"initProcess":{"user":{"raw":{"userString":"101:101"}}},"dns":{}})",
         {u"--user"_s, u"101:101"_s}},
        {R"({"initProcess":{"user":{"raw":{"userString":"redis"}},"supplementalGroups":[5]},"dns":{}})",
         {u"c"_s, u"--gid"_s, u"5"_s, u"alpine"_s}}, // --gid alone keeps the image's user
        {R"({"initProcess":{"terminal":true,"workingDirectory":"/app",
             "rlimits":[{"limit":"RLIMIT_NOFILE","soft":1024,"hard":4096},
                        {"limit":"RLIMIT_CORE","soft":18446744073709551615,"hard":18446744073709551615}]}})",
         {u"-w"_s, u"/app"_s, u"-t"_s, u"--ulimit"_s, u"nofile=1024:4096"_s, u"--ulimit"_s,
          u"core=unlimited:unlimited"_s, u"--no-dns"_s}},
        {R"({"labels":{"a":"b","flag":""}})", {u"-l"_s, u"a=b"_s, u"-l"_s, u"flag"_s}},
        {R"({"networks":[]})", {u"--network"_s, u"none"_s}},
        {R"({"networks":[{"network":"backend","options":{"hostname":"c","macAddress":"02:00:00:00:00:01","mtu":1500}},
                         {"network":"default","options":{"hostname":"c","mtu":1280}}]})",
         {u"--network"_s, u"backend,mac=02:00:00:00:00:01,mtu=1500"_s, u"--network"_s, u"default"_s}},
        {R"({"dns":{"nameservers":["9.9.9.9"],"domain":"lan","searchDomains":["a.lan"],"options":["ndots:2"]}})",
         {u"--dns"_s, u"9.9.9.9"_s, u"--dns-domain"_s, u"lan"_s, u"--dns-search"_s, u"a.lan"_s,
          u"--dns-option"_s, u"ndots:2"_s}},
        {R"({"platform":{"os":"linux","architecture":"arm64","variant":"v8"}})",
         {u"--platform"_s, u"linux/arm64/v8"_s}},
        {R"({"platform":{"os":"linux","architecture":"amd64"},"readOnly":true,"useInit":true,"rosetta":true})",
         {u"--arch"_s, u"amd64"_s, u"--read-only"_s, u"--init"_s, u"--rosetta"_s}},
        {R"({"runtimeHandler":"other-runtime","capAdd":["CAP_NET_RAW"],"capDrop":["ALL"],"shmSize":67108864,
             "publishedSockets":[{"hostPath":"/tmp/s.sock","containerPath":"/run/s.sock"}],
             "maskedPaths":["/proc/kcore"],"readonlyPaths":[]})",
         {u"--runtime"_s, u"other-runtime"_s, u"--cap-add"_s, u"CAP_NET_RAW"_s, u"--cap-drop"_s, u"ALL"_s,
          u"--shm-size"_s, u"67108864b"_s, u"--publish-socket"_s, u"/tmp/s.sock:/run/s.sock"_s,
          u"--masked-path"_s, u"NONE"_s, u"--masked-path"_s, u"/proc/kcore"_s, u"--read-only-path"_s,
          u"NONE"_s, u"alpine"_s}},
        {R"({"mounts":[{"destination":"/a","options":[],"source":"/v/0f4c0d1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c/volume.img",
                        "type":{"volume":{"name":"0f4c0d1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c"}}},
                       {"destination":"/t","options":[],"source":"","type":{"tmpfs":{}}}]})",
         {u"-v"_s, u"0f4c0d1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c:/a"_s, u"--mount"_s, u"type=tmpfs,target=/t"_s}},
        {R"({"ssh":true,"virtualization":true})", {u"--ssh"_s, u"--virtualization"_s}},
        {R"({"readonlyPaths":["/proc/sys","/etc/hosts"]})",
         {u"--read-only-path"_s, u"NONE"_s, u"--read-only-path"_s, u"/proc/sys"_s, u"--read-only-path"_s,
          u"/etc/hosts"_s}},
        {R"({"initProcess":{"user":{"id":{"uid":1000,"gid":50}}}})",
         {u"--uid"_s, u"1000"_s, u"--gid"_s, u"50"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configuration);
        ContainerSettings settings = containerSettings(withConfiguration(c.configuration));
        settings.image = u"alpine"_s;
        const QStringList options = containerOptions(settings);
        EXPECT_TRUE(containsRun(options, c.expected)) << options.join(u' ').toStdString();
    }
    // What the container's folder keeps: removal on stop and a kernel of its own.
    ContainerSettings folder;
    folder.image = u"alpine"_s;
    folder.autoRemove = true;
    folder.kernel = u"/kernels/custom"_s;
    EXPECT_TRUE(
        containsRun(containerOptions(folder), {u"--rm"_s, u"--kernel"_s, u"/kernels/custom"_s, u"alpine"_s}));
}

TEST(RecreateArguments, ACopyGetsNewAnonymousVolumesAndNoFixedAddress)
{
    ContainerSettings settings = containerSettings(withConfiguration(R"({
        "mounts":[{"destination":"/a","options":[],"source":"/v/0f4c0d1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c/volume.img",
                   "type":{"volume":{"name":"0f4c0d1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c"}}},
                  {"destination":"/d","options":["ro"],"source":"/v/data/volume.img","type":{"volume":{"name":"data"}}}],
        "networks":[{"network":"default","options":{"hostname":"c","macAddress":"02:00:00:00:00:01"}}]})"));
    settings.image = u"alpine"_s;
    const ContainerSettings copy = duplicateSettings(settings, u"c-copy"_s);
    EXPECT_EQ(containerOptions(copy), (QStringList{u"--name"_s, u"c-copy"_s, u"-v"_s, u"/a"_s, u"-v"_s,
                                                   u"data:/d:ro"_s, u"alpine"_s}));
    // Proving settings leaves no volume behind: a new anonymous one is a tmpfs there.
    EXPECT_EQ(
        containerOptions(settingsForCheck(copy, u"check"_s)),
        (QStringList{u"--name"_s, u"check"_s, u"--tmpfs"_s, u"/a"_s, u"-v"_s, u"data:/d:ro"_s, u"alpine"_s}));
}

TEST(SettingsRows, RowsLeftAsTheyWereGiveTheItemsBackExactly)
{
    const ContainerSettings settings = containerSettings(withConfiguration(R"({
        "publishedPorts":[{"containerPort":9000,"count":10,"hostAddress":"::1","hostPort":8000,"proto":"udp"}],
        "mounts":[{"destination":"/scratch","options":["size=67108864"],"source":"","type":{"tmpfs":{}}},
                  {"destination":"/d","options":[],"source":"/r/volumes/data/volume.img","type":{"volume":{"name":"data"}}}],
        "networks":[{"network":"default","options":{"hostname":"c","macAddress":"02:00:00:00:00:01","mtu":1280}}]})"));
    QList<PublishedPort> ports;
    EXPECT_EQ(readPortRows(portRows(settings.ports), settings.ports, &ports), std::nullopt);
    EXPECT_EQ(ports, settings.ports);
    QList<ContainerMount> mounts;
    EXPECT_EQ(readMountRows(mountRows(settings.mounts), settings.mounts, &mounts), std::nullopt);
    EXPECT_EQ(mounts, settings.mounts); // the tmpfs keeps its empty source, the volume its disk image
    std::optional<QList<NetworkAttachment>> networks;
    EXPECT_EQ(readNetworkRows(networkRows(settings.networks), settings.networks, &networks), std::nullopt);
    EXPECT_EQ(networks, settings.networks);
    // A record without attachments keeps the tool's default; rows removed mean no network.
    EXPECT_EQ(readNetworkRows({}, std::nullopt, &networks), std::nullopt);
    EXPECT_EQ(networks, std::nullopt);
    EXPECT_EQ(readNetworkRows({}, settings.networks, &networks), std::nullopt);
    EXPECT_EQ(networks, QList<NetworkAttachment>());

    // New rows: blanks skipped, brackets, ranges and the kinds read as the tool would store them.
    EXPECT_EQ(readPortRows({{u"[::1]"_s, u"8000-8001"_s, u"80-81"_s, u""_s}, {u" "_s, u""_s}}, {}, &ports),
              std::nullopt);
    EXPECT_EQ(ports, (QList<PublishedPort>{{u"::1"_s, u"8000"_s, u"80"_s, u"tcp"_s, 2}}));
    EXPECT_EQ(readMountRows(
                  {{u"tmpfs"_s, QString(), u"/t"_s, QString()}, {u"Volume"_s, QString(), u"/a"_s, u"ro"_s}},
                  {}, &mounts),
              std::nullopt);
    ASSERT_EQ(mounts.size(), 2);
    EXPECT_EQ(mounts[0].source, u"tmpfs"_s); // given with --tmpfs
    EXPECT_TRUE(mounts[1].volumeName.isEmpty() && mounts[1].readOnly);
    EXPECT_EQ(argumentsFromLines(argumentLines({u"-c"_s, u"echo 'a  b'"_s, QString(), u"x"_s})),
              (QStringList{u"-c"_s, u"echo 'a  b'"_s, QString(), u"x"_s}));
    EXPECT_EQ(argumentsFromLines(u"one\n"_s), QStringList{u"one"_s});
}

TEST(SettingsRows, RowsTheToolWouldRefuseAreNamed)
{
    struct Case {
        std::function<std::optional<QString>()> read;
        const char *problem;
    };
    QList<PublishedPort> ports;
    QList<ContainerMount> mounts;
    QStringList environment;
    QMap<QString, QString> labels;
    std::optional<QList<NetworkAttachment>> networks;
    const auto port = [&](QStringList row) { return [&, row] { return readPortRows({row}, {}, &ports); }; };
    const auto mount = [&](QStringList row) {
        return [&, row] { return readMountRows({row}, {}, &mounts); };
    };
    const auto network = [&](QStringList row) {
        return [&, row] { return readNetworkRows({row}, std::nullopt, &networks); };
    };
    const Case cases[] = {
        {port({QString(), u"http"_s, u"80"_s, QString()}), "Ports, row 1: ports are numbers"},
        {port({QString(), u"1"_s, u"80"_s, QString()}), "Ports, row 1: ports are numbers"},
        {port({QString(), u"8000-8009"_s, u"80"_s, QString()}), "as many ports"},
        {port({u"999.1.1.1"_s, u"80"_s, u"80"_s, QString()}), "is no IP address"},
        {port({QString(), u"80"_s, u"80"_s, u"sctp"_s}), "tcp or udp"},
        {mount({u"nfs"_s, u"x"_s, u"/x"_s, QString()}), "Volumes and mounts, row 1: the type is"},
        {mount({u"bind"_s, u"/x"_s, u"x"_s, QString()}), "starting with /."},
        {mount({u"bind"_s, u"site"_s, u"/x"_s, QString()}), "needs a host path"},
        {mount({u"volume"_s, u"a/b"_s, u"/x"_s, QString()}), "named without /"},
        {mount({u"tmpfs"_s, u"tmpfs"_s, u"/x"_s, QString()}), "has no source"},
        {[&] {
             return readEnvironmentRows({{u"MY VAR"_s, u"1"_s}}, &environment);
         },
         "Environment, row 1"},
        {[&] {
             return readLabelRows({{u"a"_s, u"b=c"_s}}, &labels);
         },
         "no \"=\" in a label's value"},
        {network({u"none"_s, QString(), QString()}), "no rows: no network"},
        {network({u"backend"_s, u"02:00"_s, QString()}), "MAC address"},
        {network({u"backend"_s, QString(), u"1000"_s}), "MTU"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> problem = c.read();
        EXPECT_TRUE(problem && problem->contains(QString::fromUtf8(c.problem)))
            << c.problem << ": " << problem.value_or(u"none"_s).toStdString();
    }
}
