// The text functions behind running images and imported command lines.
#include "cli/CommandText.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(RunArguments, TokenizeArguments)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {u"run -d nginx"_s, {u"run"_s, u"-d"_s, u"nginx"_s}},
        {u"  a \t b  "_s, {u"a"_s, u"b"_s}},
        {u"-e \"MSG=it's fine\""_s, {u"-e"_s, u"MSG=it's fine"_s}},
        {u"-e 'A=\"x y\"'"_s, {u"-e"_s, u"A=\"x y\""_s}},
        {u"a \"\" b ''"_s, {u"a"_s, u"b"_s}},
        {u"pre\"fix post\"x"_s, {u"prefix postx"_s}},
        {u"docker run \\\n  -d \\\r\n  nginx"_s, {u"docker"_s, u"run"_s, u"-d"_s, u"nginx"_s}},
        {u"a\rb\r\nc\nd"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"back\\slash \\\"q\""_s, {u"back\\slash"_s, u"\\q"_s}},
        {u"\"unclosed quote runs on"_s, {u"unclosed quote runs on"_s}},
        {QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tokenizeArguments(c.text), c.expected) << c.text.toStdString();
}

TEST(RunArguments, CleanArgumentTokens)
{
    struct Case {
        const char *tokens;
        const char *expected;
    };
    const Case cases[] = {
        {"", ""},
        {"container", ""},
        {"container run -d nginx", "run -d nginx"},
        {"docker run -d nginx", "run -d nginx"},
        {"docker container run nginx", "run nginx"},
        {"docker", "docker"},
        {"docker ps", "docker ps"},
        {"docker container ls", "docker container ls"},
        {"run --restart always --rm nginx", "run --rm nginx"},
        {"run --restart=unless-stopped nginx", "run nginx"},
        {"run --Restart always nginx", "run --Restart always nginx"},
        {"run nginx --restart", "run nginx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleanArgumentTokens(words(c.tokens)), words(c.expected)) << c.tokens;
}

TEST(RunArguments, SanitizeImageReference)
{
    struct Case {
        QString raw;
        QString clean;
    };
    const Case cases[] = {
        {u"  'nginx:latest'  "_s, u"nginx:latest"_s},
        {u"\"nginx:latest\""_s, u"nginx:latest"_s},
        {u"\"'nginx'\""_s, u"nginx"_s},
        {u"ghcr.io/team/app@sha256:ab12"_s, u"ghcr.io/team/app@sha256:ab12"_s},
        {u"ngi nx;rm -rf $HOME"_s, u"nginxrm-rfHOME"_s},
        {u"\""_s, QString()},
        {u"\u00e9\u00e8 !?"_s, QString()},
        // What would be read as an option is no reference.
        {u"-x"_s, QString()},
        {u"  '--rm' "_s, QString()},
        {u"; -v nginx"_s, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizeImageReference(c.raw), c.clean) << c.raw.toStdString();
}

TEST(RunArguments, NamedVolumesAndBindPaths)
{
    test::TempHome home;
    QList<RunVolumeMapping> volumes;
    for (const QString &host :
         {u" data "_s, u"/srv/site"_s, u"~/site"_s, u"sub/dir"_s, u""_s, u"data"_s, u"cache"_s}) {
        RunVolumeMapping volume;
        volume.hostPath = host;
        volume.containerPath = u"/x"_s;
        volumes.append(volume);
    }
    QStringList named = namedVolumes(volumes);
    named.sort();
    EXPECT_EQ(named, (QStringList{u"cache"_s, u"data"_s}));
    EXPECT_EQ(bindHostPaths(volumes), (QStringList{u"/srv/site"_s, QDir::homePath() + u"/site"_s}));
}

TEST(RunArguments, RunArgumentsFollowTheFixedOrder)
{
    test::TempHome home;
    RunImageConfig config;
    config.detach = true;
    config.name = u"web"_s;
    config.cpus = u" 2 "_s;
    config.memory = u"\n"_s;
    config.ports = {
        RunPortMapping{.hostPort = u"8080"_s, .containerPort = u"80"_s},
        RunPortMapping{.hostPort = u"9000-9001"_s, .containerPort = u"90-91"_s, .hostAddress = u"[::1]"_s},
        RunPortMapping{}};
    config.volumes = {RunVolumeMapping{{}, u"/data"_s, u"/srv"_s, true},
                      RunVolumeMapping{{}, u"~/x"_s, u" "_s, false},
                      RunVolumeMapping{{}, u" ~/site "_s, u"/var/www"_s, false}};
    config.environment = {RunEnvVar{{}, u"MODE"_s, u"dev"_s}, RunEnvVar{{}, u"  "_s, u"lost"_s},
                          RunEnvVar{{}, u" GREETING "_s, u" hi there"_s}};
    config.networks = {u"default"_s, u"backend"_s};
    config.extraArgs = u"--restart always --rm --mount source=~/cache,target=/c"_s;
    config.command = u"ls ~/x"_s;
    QStringList expected{u"run"_s,
                         u"-d"_s,
                         u"--name"_s,
                         u"web"_s,
                         u"--cpus"_s,
                         u"2"_s,
                         u"-p"_s,
                         u"8080:80"_s,
                         u"-p"_s,
                         u"[::1]:9000-9001:90-91"_s,
                         u"-v"_s,
                         u"/data:/srv:ro"_s,
                         u"-v"_s,
                         home.path() + u"/site:/var/www"_s,
                         u"-e"_s,
                         u"MODE=dev"_s,
                         u"-e"_s,
                         u"GREETING= hi there"_s,
                         u"--network"_s,
                         u"default"_s,
                         u"--network"_s,
                         u"backend"_s,
                         u"--rm"_s,
                         u"--mount"_s,
                         u"source="_s + home.path() + u"/cache,target=/c"_s,
                         u"nginx:latest"_s};
    EXPECT_EQ(runImageArguments(u"nginx:latest"_s, config, QString()), expected);

    RunImageConfig plain;
    EXPECT_EQ(runImageArguments(u"alpine"_s, plain, u"/s/entry point.sh"_s),
              (QStringList{u"run"_s, u"-v"_s, u"/s/entry point.sh:/usr/local/bin/entrypoint.sh"_s,
                           u"--entrypoint"_s, u"/usr/local/bin/entrypoint.sh"_s, u"alpine"_s}));
}

// The sheet's port rows are read as the tool reads -p, and refused as it refuses them.
TEST(RunArguments, PortRowsAreCheckedAsTheToolTakesThem)
{
    const struct {
        RunPortMapping row;
        const char *published; // the -p value, or nothing when refused
        const char *problem;   // a piece of the refusal
    } cases[] = {
        {{.hostPort = u" 8080 "_s, .containerPort = u"80"_s}, "8080:80", nullptr},
        {{.hostPort = u"2"_s, .containerPort = u"65535"_s}, "2:65535", nullptr},
        {{.hostPort = u"8000-8009"_s, .containerPort = u"9000-9009"_s}, "8000-8009:9000-9009", nullptr},
        {{.hostPort = u"53"_s, .containerPort = u"53"_s, .protocol = u"udp"_s}, "53:53/udp", nullptr},
        {{.hostPort = u"80"_s, .containerPort = u"80"_s, .hostAddress = u"127.0.0.1"_s},
         "127.0.0.1:80:80",
         nullptr},
        {{.hostPort = u"80"_s, .containerPort = u"80"_s, .hostAddress = u"::1"_s}, "[::1]:80:80", nullptr},
        {{.hostPort = u"1"_s, .containerPort = u"80"_s}, nullptr, "from 2 to 65535"},
        {{.hostPort = u"65536"_s, .containerPort = u"80"_s}, nullptr, "from 2 to 65535"},
        {{.hostPort = u"http"_s, .containerPort = u"80"_s}, nullptr, "from 2 to 65535"},
        {{.hostPort = u""_s, .containerPort = u"80"_s}, nullptr, "from 2 to 65535"},
        {{.hostPort = u"8009-8000"_s, .containerPort = u"80-89"_s}, nullptr, "from 2 to 65535"},
        {{.hostPort = u"8000-8009"_s, .containerPort = u"80-81"_s}, nullptr, "as many ports"},
        {{.hostPort = u"80"_s, .containerPort = u"80"_s, .protocol = u"sctp"_s}, nullptr, "tcp or udp"},
        {{.hostPort = u"80"_s, .containerPort = u"80"_s, .hostAddress = u"localhost"_s},
         nullptr,
         "no IP address"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.hostAddress.toStdString() + " " + c.row.hostPort.toStdString());
        QList<PublishedPort> ports;
        // An empty row before it is skipped, and the refusal names the row it is in.
        const auto problem = readRunPorts({RunPortMapping{}, c.row}, &ports);
        if (c.published) {
            ASSERT_EQ(problem, std::nullopt) << problem->toStdString();
            ASSERT_EQ(ports.size(), 1);
            EXPECT_EQ(publishText(ports.first()), QString::fromUtf8(c.published));
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(problem->startsWith(u"Ports, row 2: "_s)) << problem->toStdString();
            EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << problem->toStdString();
        }
    }
}

// The tool takes "~" literally: the app expands it in host paths of volumes and mounts only.
TEST(HomePaths, ExpandsTheUsersOwnHomeInHostPaths)
{
    test::TempHome home;
    const QString h = home.path();
    struct Case {
        QString path;
        QString expected;
    };
    const Case paths[] = {
        {u"~"_s, h},
        {u"~/"_s, h + u"/"_s},
        {u"~/site/public"_s, h + u"/site/public"_s},
        {u"~user/site"_s, u"~user/site"_s}, // another user's home: left to the tool
        {u"~site"_s, u"~site"_s},
        {u"/srv/~/x"_s, u"/srv/~/x"_s},
        {u"./rel"_s, u"./rel"_s},
        {u"webdata"_s, u"webdata"_s},
        {QString(), QString()},
    };
    for (const Case &c : paths)
        EXPECT_EQ(expandHome(c.path), c.expected) << c.path.toStdString();

    const Case volumes[] = {
        {u"~/site:/var/www:ro"_s, h + u"/site:/var/www:ro"_s},
        {u"~:/home/me"_s, h + u":/home/me"_s},
        {u"::~/site:/srv"_s, u"::"_s + h + u"/site:/srv"_s}, // the tool drops leading colons
        {u"~user/site:/srv"_s, u"~user/site:/srv"_s},
        {u"webdata:/data"_s, u"webdata:/data"_s},
        {u"/abs:/~/x"_s, u"/abs:/~/x"_s},
        {u"~/only-a-container-path"_s, u"~/only-a-container-path"_s},
    };
    for (const Case &c : volumes)
        EXPECT_EQ(expandHomeInVolume(c.path), c.expected) << c.path.toStdString();

    const Case mounts[] = {
        {u"type=bind,source=~/site,target=/srv"_s, u"type=bind,source="_s + h + u"/site,target=/srv"_s},
        {u"src=~,dst=/h,readonly"_s, u"src="_s + h + u",dst=/h,readonly"_s},
        {u"type=volume,source=data,target=/d"_s, u"type=volume,source=data,target=/d"_s},
        {u"type=bind,source=~user/x,target=~/y"_s, u"type=bind,source=~user/x,target=~/y"_s},
        {u"type=tmpfs,target=/t,size=64m"_s, u"type=tmpfs,target=/t,size=64m"_s},
    };
    for (const Case &c : mounts)
        EXPECT_EQ(expandHomeInMount(c.path), c.expected) << c.path.toStdString();
}

TEST(HomePaths, ImportedRunAndCreateExpandTheirOptionsBeforeTheImage)
{
    test::TempHome home;
    const QString h = home.path();
    struct Case {
        const char *arguments;
        QStringList expected;
    };
    const Case cases[] = {
        {"run -m 1g -v ~/a:/a --volume ~/b:/b -v~/c:/c --volume=~/d:/d img sh -v ~/e:/e",
         words("run -m 1g -v") +
             QStringList{h + u"/a:/a"_s, u"--volume"_s, h + u"/b:/b"_s, u"-v"_s + h + u"/c:/c"_s,
                         u"--volume="_s + h + u"/d:/d"_s} +
             words("img sh -v ~/e:/e")},
        {"create --mount type=bind,source=~/f,target=/f --mount=src=~/g,dst=/g img",
         QStringList{u"create"_s, u"--mount"_s, u"type=bind,source="_s + h + u"/f,target=/f"_s,
                     u"--mount=src="_s + h + u"/g,dst=/g"_s, u"img"_s}},
        {"run -e HOME_DIR=~/x -w ~/y -v data:/d img", words("run -e HOME_DIR=~/x -w ~/y -v data:/d img")},
        {"run -d -v ~/h:/h", QStringList{u"run"_s, u"-d"_s, u"-v"_s, h + u"/h:/h"_s}},
        {"exec web ls -v ~/x:/y", words("exec web ls -v ~/x:/y")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withHomeExpanded(words(c.arguments)), c.expected) << c.arguments;
}

TEST(RunArguments, CommandWords)
{
    struct Case {
        QString reference;
        QString command;
        bool override;
        QStringList expected;
    };
    const Case cases[] = {
        {u"httpd:2.4"_s, QString(), true, {u"httpd-foreground"_s}},
        {u"php:8.3-APACHE"_s, QString(), true, {u"apache2-foreground"_s}},
        {u"nginx"_s, QString(), true, {}},
        {u"httpd:2.4"_s, QString(), false, {}},
        {u"httpd:2.4"_s, u"  "_s, true, {u"httpd-foreground"_s}},
        {u"alpine"_s, u"sh -c 'echo hi'"_s, true, {u"sh"_s, u"-c"_s, u"echo hi"_s}},
        {u"alpine"_s, u"container sleep 5"_s, false, {u"sleep"_s, u"5"_s}},
    };
    for (const Case &c : cases) {
        RunImageConfig config;
        config.command = c.command;
        config.overrideEntrypoint = c.override;
        EXPECT_EQ(commandWords(c.reference, config), c.expected) << c.reference.toStdString();
    }
}

TEST(CommandImportArguments, StartedContainerIsTheNameGivenElseThePrintedId)
{
    struct Case {
        const char *arguments;
        int exitCode;
        QString output;
        std::optional<QString> expected;
    };
    const QString uuid = u"0f4c1a2e-7b9d-4e3f-a1c2-3d4e5f6a7b8c"_s;
    const Case cases[] = {
        {"run -d --name web nginx", 0, uuid + u'\n', u"web"_s}, // the name, whatever was printed
        {"run --name=web nginx", 1, QString(), u"web"_s},
        {"run -d nginx", 0, uuid + u'\n', uuid},
        {"run --detach -p 80:80 nginx", 0, u"warning\n"_s + uuid + u"\n\n"_s, uuid},
        {"run -dit alpine sh", 0, uuid, uuid}, // -d in a group of flags
        {"run -itd alpine sh", 0, uuid, uuid},
        {"create alpine", 0, uuid + u'\n', uuid},                // create prints the id without -d
        {"run nginx", 0, u"hello from nginx\n"_s, std::nullopt}, // the container's own output
        {"run -it alpine sh", 0, uuid, std::nullopt},
        {"run -vd:/d alpine", 0, uuid, std::nullopt}, // "d:/d" is the volume
        {"run -d nginx", 1, uuid, std::nullopt},      // failed: no container
        {"run -d nginx", 0, u"not an id!\n"_s, std::nullopt},
        {"run -d nginx", 0, u"x\n"_s, std::nullopt}, // ids have at least 2 characters
        {"run -d nginx", 0, QString(), std::nullopt},
        {"run -d alpine --name other", 0, uuid, uuid}, // after the image: the container's command
        {"logs --name web", 0, uuid, std::nullopt},
        {"", 0, uuid, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startedContainerName(words(c.arguments), c.exitCode, c.output), c.expected) << c.arguments;
}

TEST(RunOptionChecks, CpusAreWholeNumbersOfAtLeastOne)
{
    const std::pair<const char *, bool> cases[] = {
        {"", true},     {"  ", true}, {"2", true},   {" 16 ", true}, {"1.5", false},
        {"2.0", false}, {"0", false}, {"-1", false}, {"two", false}, {"99999999999999999999", false},
    };
    for (const auto &[text, accepted] : cases) {
        const auto problem = cpusProblem(QString::fromUtf8(text));
        EXPECT_EQ(!problem.has_value(), accepted) << text;
    }
    EXPECT_EQ(cpusProblem(u"1.5"_s),
              u"CPUs must be a whole number, such as 2: the container tool does not take \"1.5\"."_s);
}

TEST(RunOptionChecks, MemoryNeedsAUnitAndTheServicesMinimum)
{
    enum Verdict { Fine, NoUnit, BelowMinimum, Unreadable };
    const std::pair<const char *, Verdict> cases[] = {
        {"", Fine},           {"2g", Fine},        {"512m", Fine},         {"200MiB", Fine},
        {"0.25G", Fine},      {"209715200", Fine}, // bytes, as the tool reads a plain number: exactly 200 MiB
        {"512", NoUnit},      {"4096", NoUnit},    {"199m", BelowMinimum}, {"209715199b", BelowMinimum},
        {"lots", Unreadable}, {"2x", Unreadable},  {"2gig", Unreadable},   {"-1g", Unreadable},
    };
    for (const auto &[text, verdict] : cases) {
        const std::optional<QString> problem = memoryProblem(QString::fromUtf8(text));
        const QString message = problem.value_or(QString());
        switch (verdict) {
        case Fine:
            EXPECT_EQ(problem, std::nullopt) << text;
            break;
        case NoUnit:
            EXPECT_TRUE(message.contains(u"has no unit"_s) && message.contains(u"512m or 2g"_s)) << text;
            break;
        case BelowMinimum:
            EXPECT_TRUE(message.contains(u"below the 200 MiB"_s)) << text;
            break;
        case Unreadable:
            EXPECT_TRUE(message.contains(u"not a size"_s)) << text;
            break;
        }
    }
}

TEST(RunOptionChecks, RunAndCreateValuesBeforeTheImage)
{
    const std::pair<const char *, const char *> cases[] = {
        {"run -d --cpus 1.5 nginx", "1.5"},
        {"run -c 1.5 nginx", "1.5"},
        {"run --cpus=1.5 nginx", "1.5"},
        {"create --memory 512 nginx", "512"},
        {"run -m 512 nginx", "512"},
        {"run --memory=100m nginx", "100m"},
        {"run --cpus 2 --memory 512 nginx", "512"},
        {"run --cpus 2 --memory 2g -p 8080:80 nginx", nullptr},
        {"run --name cpus nginx sh -c 'stress --cpus 1.5'", nullptr}, // the container's own command
        {"run nginx --memory 512", nullptr},
        {"stats --cpus 1.5", nullptr},
        {"run --entrypoint --cpus nginx", nullptr}, // "--cpus" is the entrypoint here
    };
    for (const auto &[arguments, value] : cases) {
        const auto problem = runOptionsProblem(words(arguments));
        if (!value)
            EXPECT_EQ(problem, std::nullopt) << arguments;
        else
            EXPECT_TRUE(problem && problem->contains(u'"' + QString::fromUtf8(value) + u'"')) << arguments;
    }
}

TEST(RecreateArguments, GiveBackEachMountAsItsKindAndTheProcessWordForWord)
{
    const auto inspected = [](const char *fixture) {
        const auto objects = parseJSONObjectArray(test::readFixture(QString::fromUtf8(fixture)));
        EXPECT_TRUE(objects && !objects->isEmpty());
        return objects && !objects->isEmpty() ? objects->first() : JSONObject();
    };
    const QString environment =
        u"-e APP_ENV=production -e DYNPKG_RELEASE=1~bookworm -e NGINX_VERSION=1.29.1 "
        u"-e NJS_RELEASE=1~bookworm -e NJS_VERSION=0.9.1 "
        u"-e PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin -e PKG_RELEASE=1~bookworm "
        u"-e TZ=Europe/Berlin"_s;
    const JSONObject web = inspected("container-cli/container-inspect.json");
    ContainerSettings webSettings = containerSettings(web);
    webSettings.cpus = u" 4 "_s;
    webSettings.memory = u"2g"_s;
    webSettings.image = u"nginx:latest"_s;
    const QStringList webArguments = recreateArguments(webSettings);
    EXPECT_EQ(
        webArguments.join(u' '),
        u"run -d --name web --cpus 4 --memory 2g --entrypoint /usr/local/bin/entrypoint.sh "
        u"-p 8080:80 -p 127.0.0.1:8443:443 -v /Users/alice/projects/site/public:/usr/share/nginx/html:ro "
        u"-v webdata:/var/cache/nginx "
        u"-v /Users/alice/projects/site/entrypoint.sh:/usr/local/bin/entrypoint.sh "_s +
            environment +
            u" -w / --uid 0 --gid 0 -l com.example.project=site -l tier=frontend --dns 1.1.1.1 "
            u"nginx:latest nginx -g daemon off;"_s);
    // The process's words stay words: "daemon off;" is one argument.
    EXPECT_EQ(webArguments.last(), u"daemon off;"_s);
    EXPECT_EQ(recreateHostFolders(webSettings), QStringList{u"/Users/alice/projects/site/public"_s});
    // create takes the same options.
    EXPECT_EQ(createArguments(webSettings).mid(1), webArguments.mid(2));

    // A tmpfs stays a tmpfs (not a volume named "tmpfs"), with its options when it has them.
    const auto objects =
        parseJSONObjectArray(test::readFixture(u"container-cli/legacy-pre-1.0/container-list.0.12.json"_s));
    ASSERT_TRUE(objects && objects->size() == 3);
    const QStringList dbArguments = recreateArguments(containerSettings(objects->at(1)));
    EXPECT_TRUE(dbArguments.join(u' ').startsWith(u"run -d --name db --cpus 4 --memory 1g --entrypoint "
                                                  u"docker-entrypoint.sh -p 127.0.0.1:5432:5432 --tmpfs /tmp "
                                                  u"-v pgdata:/var/lib/postgresql/data "_s))
        << dbArguments.join(u' ').toStdString();

    const JSONObject ranges = parseJSONObjectArray(R"([{"configuration":{"id":"a","image":"alpine",
        "publishedPorts":[{"containerPort":9000,"count":10,"hostAddress":"::1","hostPort":8000,"proto":"udp"}],
        "mounts":[{"destination":"/scratch","options":["size=67108864","mode=1777"],"source":"","type":{"tmpfs":{}}},
                  {"destination":"/anon","options":[],"source":"/r/volumes/0f4c/volume.img",
                   "type":{"volume":{"name":"0f4c"}}},
                  {"destination":"/site","options":[],"source":"~/site"}]}}])")
                                  ->first();
    EXPECT_EQ(
        recreateArguments(containerSettings(ranges)),
        (QStringList{u"run"_s, u"-d"_s, u"--name"_s, u"a"_s, u"-p"_s, u"[::1]:8000-8009:9000-9009/udp"_s,
                     u"-v"_s, u"0f4c:/anon"_s, u"-v"_s, QDir::homePath() + u"/site:/site"_s, u"--mount"_s,
                     u"type=tmpfs,target=/scratch,size=67108864,mode=1777"_s, u"alpine"_s}));
}

TEST(RunArguments, TypedCommandLineReadsBackInAShell)
{
    EXPECT_EQ(toolCommandText({u"run"_s, u"--name"_s, u"web"_s, u"-e"_s, u"MSG=it's here"_s, u"-v"_s,
                               u"/a b:/c"_s, u"-e"_s, u"EMPTY="_s, u""_s, u"$(x)"_s}),
              u"container run --name web -e 'MSG=it'\\''s here' -v '/a b:/c' -e EMPTY= '' '$(x)'"_s);
    // A shell would expand an unquoted "~".
    EXPECT_EQ(toolCommandText({u"-v"_s, u"~/site:/var/www"_s}), u"container -v '~/site:/var/www'"_s);
}

TEST(CommandImportArguments, ImageTokenIndex)
{
    struct Case {
        const char *arguments;
        qsizetype start;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        {"run -d --name web -p 80:80 nginx sh", 1, 6},
        {"run --cpus 2 --memory 1g --dns 1.1.1.1 -e A=1 --env B=2 alpine", 1, 11},
        {"run --publish 1:1 --volume a:/b --entrypoint x img", 1, 7},
        {"run -w /app img", 1, 3},
        {"run --mount type=volume,source=x,target=/y img", 1, 3},
        {"run -m 1g -c 2 -l a=b -u 1000 --tmpfs /t --network backend --platform linux/arm64 img", 1, 15},
        {"run -d --name", 1, std::nullopt},
        {"run -d", 1, std::nullopt},
        {"nginx", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageTokenIndex(words(c.arguments), c.start), c.expected) << c.arguments;
    EXPECT_EQ(imageReferenceInCommand(u"docker run -d --name web nginx:latest"_s), u"nginx:latest"_s);
    EXPECT_EQ(imageReferenceInCommand(u"docker ps -a"_s), std::nullopt);
}

TEST(CommandImportArguments, RestartAndNameOptions)
{
    struct Case {
        const char *arguments;
        std::optional<QString> restart;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {"run --restart unless-stopped --name web nginx", u"unless-stopped"_s, u"web"_s},
        {"run --restart=always --name=web nginx", u"always"_s, u"web"_s},
        {"run --name=first --name second nginx", std::nullopt, u"first"_s},
        {"run nginx --restart", std::nullopt, std::nullopt},
        {"run --restarts=x --named y nginx", std::nullopt, std::nullopt},
        {"run --name= nginx", std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(restartPolicy(words(c.arguments)), c.restart) << c.arguments;
        EXPECT_EQ(containerNameOption(words(c.arguments)), c.name) << c.arguments;
    }
}

TEST(CommandImportArguments, WithEntrypointOverride)
{
    struct Case {
        const char *arguments;
        const char *expected;
    };
    const QString script = u"/e/s.sh"_s;
    const Case cases[] = {
        {"run -d nginx",
         "run -d -v /e/s.sh:/usr/local/bin/entrypoint.sh --entrypoint /usr/local/bin/entrypoint.sh nginx"},
        {"run httpd:2.4", "run -v /e/s.sh:/usr/local/bin/entrypoint.sh --entrypoint "
                          "/usr/local/bin/entrypoint.sh httpd:2.4 httpd-foreground"},
        {"run php:apache sh", "run -v /e/s.sh:/usr/local/bin/entrypoint.sh --entrypoint "
                              "/usr/local/bin/entrypoint.sh php:apache sh"},
        {"run --entrypoint sh nginx", "run --entrypoint sh nginx"},
        {"run --entrypoint=sh nginx", "run --entrypoint=sh nginx"},
        {"exec web nginx", "exec web nginx"},
        {"run -d", "run -d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withEntrypointOverride(words(c.arguments), script), words(c.expected)) << c.arguments;
    EXPECT_EQ(withEntrypointOverride(words("run nginx"), QString()), words("run nginx"));
}

TEST(CommandImportArguments, VolumeArguments)
{
    test::TempHome home;
    const QStringList arguments{u"run"_s,
                                u"-v"_s,
                                u"~/site:/var/www:ro"_s,
                                u"--volume"_s,
                                u" data:/data "_s,
                                u"-v/abs:/x"_s,
                                u"--volume=/other:/y"_s,
                                u"--mount"_s,
                                u"type=volume, source=cache ,target=/c"_s,
                                u"-v"_s,
                                u"data:/again"_s,
                                u"--mount=type=bind,source=/h,target=/m"_s,
                                u"--mount"_s,
                                u"TYPE=VOLUME,src=logs,dst=/l"_s,
                                u"--volume=sub/dir:/q"_s,
                                u"img"_s};
    EXPECT_EQ(volumeSpecHostPaths(arguments),
              (QStringList{QDir::homePath() + u"/site"_s, u"/abs"_s, u"/other"_s}));
    QStringList named = namedVolumesInArguments(arguments);
    named.sort();
    EXPECT_EQ(named, (QStringList{u"cache"_s, u"data"_s, u"logs"_s}));
    // The attached form is not read for names.
    EXPECT_EQ(namedVolumesInArguments({u"run"_s, u"-vdata:/d"_s, u"img"_s}), QStringList());
}

TEST(CommandImportArguments, ContainerChangingCommandsAndStatusLines)
{
    for (const char *first : {"run", "create", "start", "stop", "delete", "rm"})
        EXPECT_TRUE(isContainerChangingCommand(words(first))) << first;
    for (const char *first : {"exec web ls", "logs web", "image list", "Run x", ""})
        EXPECT_FALSE(isContainerChangingCommand(words(first))) << first;

    EXPECT_EQ(lastLineOf(u"one\ntwo\r\n\n"_s), u"two"_s);
    EXPECT_EQ(lastLineOf(u"a\u2028b\u0085"_s), u"b"_s);
    EXPECT_EQ(lastLineOf(u"\n\r\f\v"_s), std::nullopt);
    EXPECT_EQ(lastCharacters(u"abcdef"_s, 4), u"cdef"_s);
    EXPECT_EQ(lastCharacters(u"ab"_s, 4), u"ab"_s);
}
