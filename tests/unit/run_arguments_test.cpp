// The text functions behind running images and imported command lines.
#include "state/run/CommandImportArguments.h"
#include "state/run/RunArguments.h"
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
    config.ports = {RunPortMapping{{}, u"8080"_s, u"80"_s}, RunPortMapping{{}, u""_s, u"443"_s}};
    config.volumes = {RunVolumeMapping{{}, u"/data"_s, u"/srv"_s, true},
                      RunVolumeMapping{{}, u"~/x"_s, u" "_s, false},
                      RunVolumeMapping{{}, u" ~/site "_s, u"/var/www"_s, false}};
    config.environment = {RunEnvVar{{}, u"MODE"_s, u"dev"_s}, RunEnvVar{{}, u"  "_s, u"lost"_s},
                          RunEnvVar{{}, u" GREETING "_s, u" hi there"_s}};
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
                         u"-v"_s,
                         u"/data:/srv:ro"_s,
                         u"-v"_s,
                         home.path() + u"/site:/var/www"_s,
                         u"-e"_s,
                         u"MODE=dev"_s,
                         u"-e"_s,
                         u"GREETING= hi there"_s,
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

TEST(RunArguments, LatestContainerNameInList)
{
    struct Case {
        QByteArray output;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {R"([{"configuration":{"id":"a"}},{"configuration":{"name":"b"}},{"id":"x"}])", u"x"_s},
        {R"([{"configuration":{"id":"a"}},{"configuration":{}},{"name":7}])", u"7.0"_s},
        {R"([{"configuration":{"id":"a"}},{"configuration":{"labels":{}}}])", u"a"_s},
        {R"([{"configuration":"flat","name":"ignored"}])", u"ignored"_s},
        {R"([{"configuration":{"id":"a","name":"b"}}])", u"a"_s}, // the id comes before the name
        {R"([])", std::nullopt},
        {R"({"id":"not-an-array"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lastContainerNameInList(c.output), c.expected) << c.output.toStdString();
}

TEST(RunArguments, TypedCommandLineReadsBackInAShell)
{
    EXPECT_EQ(typedCommandLine({u"run"_s, u"--name"_s, u"web"_s, u"-e"_s, u"MSG=it's here"_s, u"-v"_s,
                                u"/a b:/c"_s, u"-e"_s, u"EMPTY="_s, u""_s, u"$(x)"_s}),
              u"container run --name web -e 'MSG=it'\\''s here' -v '/a b:/c' -e EMPTY= '' '$(x)'"_s);
    // A shell would expand an unquoted "~".
    EXPECT_EQ(typedCommandLine({u"-v"_s, u"~/site:/var/www"_s}), u"container -v '~/site:/var/www'"_s);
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
