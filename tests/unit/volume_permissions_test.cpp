// Reading ids, owners, mount destinations and volume folders; the ownership remedy; the
// network kind of 1.x records; the paths handed to the desktop's file viewer.
#include "platform/FileViewerPaths.h"
#include "records/ListRecords.h"
#include "state/run/PermissionRemedy.h"
#include "state/volumes/VolumePermissions.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

ContainerListItem containerWithMounts(const char *mountsJson)
{
    ContainerListItem container;
    container.name = u"web"_s;
    container.raw = test::jsonObject(R"({"configuration":{"mounts":)" + QByteArray(mountsJson) + "}}");
    return container;
}

} // namespace

TEST(VolumePermissions, ParseIdOutput)
{
    struct Case {
        QString text;
        std::optional<OwnerIds> expected;
    };
    const Case cases[] = {
        {u"uid=33(www-data) gid=33(www-data) groups=33(www-data)"_s, OwnerIds{33, 33}},
        {u"uid=1000(app) gid=1001(app)\n"_s, OwnerIds{1000, 1001}},
        {u"noise\nuid=0(root) gid=0(root) groups=0(root)"_s, OwnerIds{0, 0}},
        {u"uid=1000(app)\ngid=1000(app)"_s, std::nullopt}, // the dot does not cross lines
        {u"uid=99999999999999999999 gid=1"_s, std::nullopt},
        {u"id: unknown user"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseIdOutput(c.text), c.expected) << c.text.toStdString();
}

TEST(VolumePermissions, ParseOwnerPair)
{
    struct Case {
        QString text;
        std::optional<OwnerIds> expected;
    };
    const Case cases[] = {
        {u"33:33"_s, OwnerIds{33, 33}}, {u"+1:-2"_s, OwnerIds{1, -2}}, {u"::7:8"_s, OwnerIds{7, 8}},
        {u"33"_s, std::nullopt},        {u":33"_s, std::nullopt},      {u"33:"_s, std::nullopt},
        {u"1:2:3"_s, std::nullopt},     {u"a:1"_s, std::nullopt},      {u"1: 2"_s, std::nullopt},
        {u"+:1"_s, std::nullopt},       {u"+-1:1"_s, std::nullopt},    {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOwnerPair(c.text), c.expected) << c.text.toStdString();
}

TEST(VolumePermissions, VolumeDestination)
{
    struct Case {
        const char *mounts;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {R"([{"source":"/var/lib/container/volumes/data/volume.img","destination":"/d"}])", u"/d"_s},
        {R"([{"source":"/var/lib/container/volumes/data","destination":"/d"}])", u"/d"_s},
        {R"([{"Source":"data","Target":"/d"}])", u"/d"_s},
        {R"([{"source":"/x/data/","destination":"/d"}])", u"/d"_s},
        // whole names only: "database" and "data2" are other volumes
        {R"([{"source":"/var/lib/container/volumes/database","destination":"/first"},
            {"source":"data","destination":"/second"}])",
         u"/second"_s},
        {R"([{"source":"/r/volumes/data2/volume.img","destination":"/a","type":{"volume":{"name":"data2"}}},
            {"source":"/r/volumes/data/volume.img","destination":"/b","type":{"volume":{"name":"data"}}}])",
         u"/b"_s},
        {R"([{"source":"/r/volumes/data2/volume.img","destination":"/a"}])", std::nullopt},
        {R"([7, {"source":"data"}])", std::nullopt}, // no destination: nothing to give
        {R"([{"source":"/x/Data","destination":"/d"}, {"source":"/x/metadata","destination":"/e"}])",
         std::nullopt},
        {R"({"source":"data"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(volumeDestination(u"data"_s, containerWithMounts(c.mounts)), c.expected) << c.mounts;

    ContainerListItem flat;
    flat.raw =
        test::jsonObject(R"({"configuration":"text","mounts":[{"source":"data","destination":"/d"}]})");
    EXPECT_EQ(volumeDestination(u"data"_s, flat), std::nullopt);
}

TEST(VolumePermissions, VolumeMountpoint)
{
    struct Case {
        const char *record;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {R"({"Mountpoint":"/m","source":"/s/volume.img"})", u"/m"_s},
        {R"({"path":null,"Path":"/p"})", u"/p"_s},
        {R"({"Source":"/a/web/volume.img"})", u"/a/web"_s},
        {R"({"config":{"mountpoint":"/inner"}})", u"/inner"_s},
        {R"({"Config":{"source":"/c/v/volume.img"}})", u"/c/v"_s},
        {R"({"config":"flat","Config":{"mountpoint":"/never"}})", std::nullopt},
        // 1.x: "configuration" holds the block image's path.
        {R"({"configuration":{"name":"webdata","source":"/r/volumes/webdata/volume.img"},"id":"webdata"})",
         u"/r/volumes/webdata"_s},
        {R"({"config":{"name":"x"},"configuration":{"source":"/not/tried"}})", std::nullopt},
        {R"({"name":"bare"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(volumeMountpoint(test::jsonObject(c.record)), c.expected) << c.record;
}

TEST(VolumePermissions, ChownPathIsOneShellWord)
{
    EXPECT_EQ(chownCommand(OwnerIds{33, 33}, u"/var/www/html"_s), u"chown -R 33:33 /var/www/html"_s);
    EXPECT_EQ(chownCommand(OwnerIds{0, 5}, u"/srv/it's a \"dir\"; rm -rf /"_s),
              u"chown -R 0:5 '/srv/it'\\''s a \"dir\"; rm -rf /'"_s);
}

TEST(PermissionRemedy, RecognisesRefusedOwnershipChanges)
{
    struct Case {
        QString text;
        bool problem;
    };
    const Case cases[] = {
        {u"chown: changing ownership of '/var/www/html': Operation not permitted"_s, true},
        {u"CHOWN failed: OPERATION NOT PERMITTED"_s, true},
        {u"cannot change Ownership: operation not permitted"_s, true},
        {u"mkdir: Operation not permitted"_s, false},
        {u"chown: invalid user"_s, false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPermissionProblem(c.text), c.problem) << c.text.toStdString();
}

TEST(PermissionRemedy, OneCommandPerDistinctPathSorted)
{
    EXPECT_EQ(permissionRemedy(OwnerIds{33, 33}, {u"/b"_s, u"/a"_s, u"/b"_s}),
              u"sudo chown -R 33:33 /a\nsudo chown -R 33:33 /b"_s);
    EXPECT_EQ(permissionRemedy(std::nullopt, {}), u"sudo chown -R UID:GID /path/to/host"_s);
    // A path is one word of the user's shell, whatever it holds.
    EXPECT_EQ(permissionRemedy(OwnerIds{1, 2}, {u"/Users/me/my site;x"_s}),
              u"sudo chown -R 1:2 '/Users/me/my site;x'"_s);
}

TEST(NetworkRecords, DriverFallsBackToTheNetworkMode)
{
    struct Case {
        const char *json;
        QString driver;
    };
    const Case cases[] = {
        {R"({"id":"default","configuration":{"mode":"nat","name":"default"}})", u"nat"_s},
        {R"({"id":"h","configuration":{"mode":"hostOnly"}})", u"hostOnly"_s},
        {R"({"id":"d","configuration":{"driver":"bridge","mode":"nat"}})", u"bridge"_s},
        {R"({"id":"d","Driver":"top","configuration":{"mode":"nat"}})", u"top"_s},
        {R"({"id":"old","config":{"mode":"nat"}})", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(networkListItem(test::jsonObject(c.json)).driver, c.driver) << c.json;
    const auto list = parseJSONObjectArray(test::readFixture(u"container-cli/network-list.json"_s));
    ASSERT_TRUE(list && !list->isEmpty());
    EXPECT_EQ(networkListItem(list->first()).driver, u"nat"_s);
}

TEST(FileViewerPaths, UrisAndContainingFolders)
{
    EXPECT_EQ(fileManagerItemUris({u"/a b/c#d"_s, u"/x"_s}),
              (QStringList{u"file:///a%20b/c%23d"_s, u"file:///x"_s}));
    EXPECT_EQ(containingFolders({u"/srv/a"_s, u"/srv/b/"_s, u"/var/x"_s, u"/srv/c"_s}),
              (QStringList{u"/srv"_s, u"/var"_s}));
}
