#include "records/ListRecords.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace moorline;

namespace {

QList<JSONObject> fixtureObjects(const char *name)
{
    const auto objects =
        parseJSONObjectArray(test::readFixture(QStringLiteral("container-cli/") + QLatin1String(name)));
    EXPECT_TRUE(objects) << name;
    return objects.value_or(QList<JSONObject>());
}

bool isNewUUIDText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

TEST(ContainerListItem, FieldsFromKeyVariants)
{
    struct Case {
        const char *json;
        const char *id;
        const char *name;
        const char *image;
        const char *state;
    };
    const Case cases[] = {
        // 1.x-like: configuration id and image object, bare top-level status
        {R"({"configuration":{"id":"web","image":{"reference":"nginx:latest"}},"status":"running"})", "web",
         "web", "nginx:latest", "running"},
        // an image object without any of its keys hides the top-level image text
        {R"({"configuration":{"id":"a","image":{"descriptor":{}}},"image":"top"})", "a", "a", "", ""},
        {R"({"configuration":{"id":"a","image":{"reference":null,"name":"n"}}})", "a", "a", "n", ""},
        {R"({"configuration":{"id":"a","image":{"Image":"I","image":"i"}}})", "a", "a", "I", ""},
        // a configuration image text wins over the top level
        {R"({"configuration":{"id":"a","Image":"cfg"},"image":"top"})", "a", "a", "cfg", ""},
        {R"({"configuration":{"id":"a","image":null},"ImageName":"top"})", "a", "a", "top", ""},
        // a configuration that is not an object is ignored
        {R"({"configuration":"x","Names":"n","ID":"i","Image":"img","State":"Up"})", "i", "n", "img", "Up"},
        {R"({"configuration":{"name":"cfg-name"},"container_id":"cid"})", "cid", "cfg-name", "", ""},
        {R"({"configuration":{"ID":"cfg-id"},"name":"top-name"})", "cfg-id", "top-name", "", ""},
        // without any id key the name doubles as id
        {R"({"containerName":"n"})", "n", "n", "", ""},
        // numbers are read as text
        {R"({"configuration":{"id":7}})", "7.0", "7.0", "", ""},
        // state: the top-level keys first, then the 1.x status object
        {R"({"id":"a","status":{"state":"stopped"}})", "a", "a", "", "stopped"},
        {R"({"id":"a","state":"running","status":{"state":"stopped"}})", "a", "a", "", "running"},
        {R"({"id":"a","Status":"Exited","status":{"state":"stopped"}})", "a", "a", "", "Exited"},
        // another tool's row with both texts: the state, not the status line
        {R"({"id":"a","Status":"Up 2 hours","State":"running"})", "a", "a", "", "running"},
        {R"({"id":"a","status":"Exited, code 0","state":"exited"})", "a", "a", "", "exited"},
        {R"({"id":"a","status":{"networks":[]}})", "a", "a", "", ""},
        {R"({"id":"a","status":["running"]})", "a", "a", "", ""},
    };
    for (const Case &c : cases) {
        const ContainerListItem item = containerListItem(test::jsonObject(c.json));
        EXPECT_EQ(item.id, QLatin1String(c.id)) << c.json;
        EXPECT_EQ(item.name, QLatin1String(c.name)) << c.json;
        EXPECT_EQ(item.image, QLatin1String(c.image)) << c.json;
        EXPECT_EQ(item.state, QLatin1String(c.state)) << c.json;
        EXPECT_EQ(item.raw, test::jsonObject(c.json)) << c.json;
    }
}

TEST(ContainerListItem, WithoutNameGetsNewUUIDOnEveryBuild)
{
    const JSONObject source = test::jsonObject(R"({"configuration":{"image":"alpine"},"status":"stopped"})");
    const ContainerListItem first = containerListItem(source);
    const ContainerListItem second = containerListItem(source);
    EXPECT_TRUE(isNewUUIDText(first.name)) << first.name.toStdString();
    EXPECT_EQ(first.id, first.name);
    EXPECT_NE(first.id, second.id);
}

TEST(ContainerListItem, PublishedPorts)
{
    struct Case {
        const char *ports; // the value of "publishedPorts"
        const char *portsText;
        QStringList linkLabels;
        QStringList linkUrls;
    };
    const Case cases[] = {
        {R"([{"hostPort":8080,"containerPort":80}])",
         "8080:80",
         {QStringLiteral("8080:80")},
         {QStringLiteral("http://localhost:8080")}},
        {R"([{"hostPort":"","containerPort":80}])", "?:80", {}, {}},
        {R"([{"hostPort":8080}])",
         "8080:?",
         {QStringLiteral("8080:?")},
         {QStringLiteral("http://localhost:8080")}},
        // a host port that makes no valid URL gives no link
        {R"([{"hostPort":"web","containerPort":80},{"hostPort":99999,"containerPort":1}])",
         "web:80, 99999:1",
         {},
         {}},
        {R"([1,{"hostPort":5432,"containerPort":5432},null,{"hostPort":8443.0,"containerPort":"443"}])",
         "5432:5432, 8443:443",
         {QStringLiteral("5432:5432"), QStringLiteral("8443:443")},
         {QStringLiteral("http://localhost:5432"), QStringLiteral("http://localhost:8443")}},
        // the address where it is not every interface, the protocol where it is not TCP, ranges
        {R"([{"hostAddress":"127.0.0.1","hostPort":8080,"containerPort":80,"proto":"tcp","count":1}])",
         "127.0.0.1:8080:80",
         {QStringLiteral("127.0.0.1:8080:80")},
         {QStringLiteral("http://127.0.0.1:8080")}},
        {R"([{"hostAddress":"::1","hostPort":8080,"containerPort":80}])",
         "[::1]:8080:80",
         {QStringLiteral("[::1]:8080:80")},
         {QStringLiteral("http://[::1]:8080")}},
        {R"([{"hostAddress":"0.0.0.0","hostPort":8000,"containerPort":9000,"count":10}])",
         "8000-8009:9000-9009",
         {QStringLiteral("8000-8009:9000-9009")},
         {QStringLiteral("http://localhost:8000")}},
        {R"([{"hostAddress":"0.0.0.0","hostPort":53,"containerPort":53,"proto":"UDP"}])", "53:53/udp", {}, {}},
        {R"([{"hostPort":8080,"containerPort":80,"count":0},{"hostPort":1,"containerPort":1,"count":"x"}])",
         "8080:80, 1:1",
         {QStringLiteral("8080:80"), QStringLiteral("1:1")},
         {QStringLiteral("http://localhost:8080"), QStringLiteral("http://localhost:1")}},
        // no ports: the dash of the other missing figures
        {R"([])", "\u2014", {}, {}},
        {R"({"hostPort":8080})", "\u2014", {}, {}},
        {R"("8080:80")", "\u2014", {}, {}},
    };
    for (const Case &c : cases) {
        const QByteArray json =
            QByteArray(R"({"configuration":{"id":"c","publishedPorts":)") + c.ports + "}}";
        const ContainerListItem item = containerListItem(test::jsonObject(json.constData()));
        EXPECT_EQ(item.portsText(), QString::fromUtf8(c.portsText)) << c.ports;
        QStringList labels;
        QStringList urls;
        for (const ContainerPortLink &link : item.portLinks()) {
            labels << link.label;
            urls << link.url.toString();
            EXPECT_FALSE(link.id.isNull());
        }
        EXPECT_EQ(labels, c.linkLabels) << c.ports;
        EXPECT_EQ(urls, c.linkUrls) << c.ports;
    }
}

TEST(ContainerListItem, PortMappingTexts)
{
    const ContainerListItem item = containerListItem(test::jsonObject(
        R"({"configuration":{"id":"c","publishedPorts":[{"hostPort":8080,"containerPort":80.5,"hostAddress":"0.0.0.0"},{"hostPort":true,"containerPort":null,"hostAddress":1}]}})"));
    ASSERT_EQ(item.ports.size(), 2);
    EXPECT_EQ(item.ports[0].hostPort, u"8080");
    EXPECT_EQ(item.ports[0].containerPort, u"80.5");
    EXPECT_EQ(item.ports[0].hostAddress, u"0.0.0.0");
    EXPECT_EQ(item.ports[1].hostPort, u"true");
    EXPECT_EQ(item.ports[1].containerPort, u"");
    EXPECT_EQ(item.ports[1].hostAddress, u"1.0");
    EXPECT_FALSE(item.ports[0].id.isNull());
    EXPECT_NE(item.ports[0].id, item.ports[1].id);
}

TEST(ContainerListItem, RebuildEqualsOnlyWithoutPorts)
{
    const JSONObject withoutPorts =
        test::jsonObject(R"({"configuration":{"id":"a","publishedPorts":[]},"status":"running"})");
    EXPECT_EQ(containerListItem(withoutPorts), containerListItem(withoutPorts));
    EXPECT_EQ(qHash(containerListItem(withoutPorts)), qHash(containerListItem(withoutPorts)));

    // port mappings get new ids on every build, so a rebuilt row with ports is a new row
    const JSONObject withPorts = test::jsonObject(R"({"configuration":{"id":"a","publishedPorts":[{"hostPort":1}]}})");
    EXPECT_NE(containerListItem(withPorts), containerListItem(withPorts));
}

TEST(ImageListItem, ReferenceAndId)
{
    struct Case {
        const char *json;
        const char *reference;
        const char *id;
    };
    const Case cases[] = {
        {R"({"reference":"nginx:latest","digest":"sha256:1","id":"x"})", "nginx:latest", "sha256:1"},
        {R"({"Reference":"r","name":"n","ID":"i"})", "r", "i"},
        {R"({"reference":null,"name":"n","Digest":"d"})", "n", "d"},
        // 1.x: the reference is the configuration's name
        {R"({"configuration":{"name":"docker.io/library/alpine:3.20"},"id":"4a19"})",
         "docker.io/library/alpine:3.20", "4a19"},
        {R"({"configuration":{"reference":"cfg","digest":"cfg-digest"}})", "cfg", "cfg-digest"},
        // the top level wins over the configuration, an empty text included
        {R"({"name":"top","id":"top-id","configuration":{"name":"cfg","digest":"d"}})", "top", "top-id"},
        {R"({"reference":"","id":"i","configuration":{"name":"cfg"}})", "", "i"},
        {R"({"configuration":"docker.io/x","id":"i"})", "", "i"},
    };
    for (const Case &c : cases) {
        const ImageListItem item = imageListItem(test::jsonObject(c.json));
        EXPECT_EQ(item.reference, QLatin1String(c.reference)) << c.json;
        EXPECT_EQ(item.id, QLatin1String(c.id)) << c.json;
    }

    const ImageListItem first = imageListItem(test::jsonObject(R"({"reference":"r"})"));
    EXPECT_TRUE(isNewUUIDText(first.id)) << first.id.toStdString();
    EXPECT_NE(first.id, imageListItem(test::jsonObject(R"({"reference":"r"})")).id);
}

TEST(ImageListItem, SizeText)
{
    struct Case {
        const char *json;
        const char *size;
    };
    const Case cases[] = {
        {R"({"size":"12 MB"})", "12 MB"},
        {R"({"size":52428800})", "50.0 MB"},
        {R"({"size":""})", ""},
        {R"({})", ""},
        {R"({"fullSize":"12.3 MB"})", "12.3 MB"},
        {R"({"Size":1536})", "1.5 KB"},
        {R"({"full_size_bytes":"5 GB"})", "5 GB"},
        // the numeric form is read only from the first four keys
        {R"({"full_size_bytes":5368709120})", ""},
        // the first text member decides; an empty one falls to the first present key
        {R"({"size":null,"Size":"1 KB"})", "1 KB"},
        {R"({"size":"","fullSize":"3 MB"})", ""},
        {R"({"size":"","full_size":2048})", ""},
        {R"({"FullSize":"","full_size":2048})", "2.0 KB"},
        {R"({"size":true,"Size":1024})", ""},
        {R"({"size":-1})", "0 B"},
        // 1.x: the sum of the variants' sizes, only when nothing else gave a size
        {R"({"variants":[{"size":1024},{"size":512},"x",{"size":"9"},{"digest":"d"}]})", "1.5 KB"},
        {R"({"size":"7 MB","variants":[{"size":1024}]})", "7 MB"},
        {R"({"size":"","variants":[{"size":2048}]})", "2.0 KB"},
        {R"({"configuration":{"fullSize":"4 MB"},"variants":[{"size":2048}]})", "4 MB"},
        {R"({"variants":[]})", "0 B"},
        {R"({"variants":{"size":1024}})", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageListItem(test::jsonObject(c.json)).size, QLatin1String(c.size)) << c.json;
}

TEST(FormatByteSize, UnitsAndBounds)
{
    const std::pair<double, const char *> cases[] = {
        {-5, "0 B"},
        {std::nan(""), "0 B"},
        {-std::numeric_limits<double>::infinity(), "0 B"},
        {0, "0 B"},
        {1023.9, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {52428800, "50.0 MB"},
        {1073741824, "1.0 GB"},
        {1099511627776, "1.0 TB"},
        {1125899906842624, "1024.0 TB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatByteSize(bytes), QLatin1String(text)) << bytes;
}

TEST(VolumeAndNetworkListItem, NameAndDriver)
{
    struct Case {
        const char *json;
        const char *name;
        const char *driver;
    };
    const Case cases[] = {
        {R"({"Name":"data","Driver":"local"})", "data", "local"},
        {R"({"name":"n","Name":"N","id":"i","driver":"d","Driver":"D"})", "n", "d"},
        {R"({"ID":"i","driver":null})", "i", ""},
        {R"({"name":5})", "5.0", ""},
        // 1.x keeps name and driver in the configuration
        {R"({"configuration":{"name":"cfg","driver":"local"}})", "cfg", "local"},
        {R"({"id":"top","configuration":{"name":"cfg","Driver":"local"}})", "top", "local"},
        {R"({"id":"top","driver":"","configuration":{"driver":"local"}})", "top", ""},
        {R"({"id":"top","configuration":["driver","local"]})", "top", ""},
    };
    for (const Case &c : cases) {
        const VolumeListItem volume = volumeListItem(test::jsonObject(c.json));
        EXPECT_EQ(volume.name, QLatin1String(c.name)) << c.json;
        EXPECT_EQ(volume.id, volume.name) << c.json;
        EXPECT_EQ(volume.driver, QLatin1String(c.driver)) << c.json;
        EXPECT_EQ(volume.raw, test::jsonObject(c.json)) << c.json;

        const NetworkListItem network = networkListItem(test::jsonObject(c.json));
        EXPECT_EQ(network.name, volume.name) << c.json;
        EXPECT_EQ(network.id, volume.id) << c.json;
        EXPECT_EQ(network.driver, volume.driver) << c.json;
    }

    const VolumeListItem unnamed = volumeListItem(test::jsonObject(R"({"driver":"local"})"));
    EXPECT_TRUE(isNewUUIDText(unnamed.name)) << unnamed.name.toStdString();
    EXPECT_EQ(unnamed.id, unnamed.name);
    EXPECT_NE(unnamed.id, volumeListItem(test::jsonObject(R"({"driver":"local"})")).id);
    EXPECT_TRUE(isNewUUIDText(networkListItem(test::jsonObject("{}")).id));
}

TEST(ListRecords, EqualRecordsDeduplicateInSets)
{
    const JSONObject volume = test::jsonObject(R"({"name":"data","driver":"local"})");
    const JSONObject image = test::jsonObject(R"({"reference":"r","id":"i","size":1})");
    EXPECT_EQ(QSet<VolumeListItem>({volumeListItem(volume), volumeListItem(volume)}).size(), 1);
    EXPECT_EQ(QSet<NetworkListItem>({networkListItem(volume), networkListItem(volume)}).size(), 1);
    EXPECT_EQ(QSet<ImageListItem>({imageListItem(image), imageListItem(image)}).size(), 1);
    // the whole source object takes part in equality
    EXPECT_NE(volumeListItem(volume), volumeListItem(test::jsonObject(R"({"name":"data","driver":"local","x":1})")));
}

TEST(ListRecordsFixtures, ContainerList1x)
{
    const QList<JSONObject> objects = fixtureObjects("container-list.json");
    ASSERT_EQ(objects.size(), 3);
    QList<ContainerListItem> items;
    for (const JSONObject &source : objects)
        items.append(containerListItem(source));

    for (const ContainerListItem &item : items) {
        EXPECT_FALSE(item.state.isEmpty()) << item.id.toStdString();
        EXPECT_TRUE(item.image.startsWith(u"docker.io/library/")) << item.image.toStdString();
        EXPECT_EQ(item.id, item.name);
    }
    EXPECT_EQ(items[0].id, u"web");
    EXPECT_EQ(items[0].state, u"running");
    EXPECT_EQ(items[0].image, u"docker.io/library/nginx:latest");
    EXPECT_EQ(items[0].portsText(), u"8080:80, 127.0.0.1:8443:443");
    ASSERT_EQ(items[0].ports.size(), 2);
    EXPECT_EQ(items[0].ports[1].hostAddress, u"127.0.0.1");
    EXPECT_EQ(items[1].id, u"db");
    EXPECT_EQ(items[1].state, u"stopped");
    EXPECT_EQ(items[1].portsText(), u"127.0.0.1:5432:5432");
    EXPECT_EQ(items[2].id, u"3f2b9c1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c");
    EXPECT_EQ(items[2].portsText(), u"\u2014");
    EXPECT_EQ(items[2].raw, objects[2]);
}

TEST(ListRecordsFixtures, ContainerListBefore1x)
{
    // status was a bare string and networks sat at the top level
    const QList<JSONObject> objects = fixtureObjects("legacy-pre-1.0/container-list.0.12.json");
    ASSERT_EQ(objects.size(), 3);
    const ContainerListItem web = containerListItem(objects[0]);
    EXPECT_EQ(web.id, u"web");
    EXPECT_EQ(web.state, u"running");
    EXPECT_EQ(web.image, u"docker.io/library/nginx:latest");
    EXPECT_EQ(web.portsText(), u"8080:80, 127.0.0.1:8443:443");
    EXPECT_EQ(containerListItem(objects[1]).state, u"stopped");
    EXPECT_EQ(containerListItem(objects[2]).image, u"docker.io/library/alpine:3.20");
}

TEST(ListRecordsFixtures, ImageList1x)
{
    const QList<JSONObject> objects = fixtureObjects("image-list.json");
    ASSERT_EQ(objects.size(), 3);
    // alpine holds eight platform variants, the others one each
    const std::pair<const char *, const char *> expected[] = {
        {"docker.io/library/alpine:3.20", "26.8 MB"},
        {"docker.io/library/nginx:latest", "65.9 MB"},
        {"docker.io/library/postgres:16", "145.3 MB"},
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const auto &[reference, size] = expected[i];
        const ImageListItem item = imageListItem(objects[i]);
        EXPECT_EQ(item.reference, QLatin1String(reference));
        EXPECT_EQ(item.size, QLatin1String(size)) << reference;
        EXPECT_EQ(item.id, objects[i].value(u"id").toString()) << reference;
    }
    EXPECT_EQ(imageListItem(objects[0]).id,
              u"4a19a464387e631da7eff900ce1dbd006b5869a34fcf763f9982814cacf48716");
}

TEST(ListRecordsFixtures, VolumeAndNetworkList1x)
{
    QStringList volumeNames;
    for (const JSONObject &source : fixtureObjects("volume-list.json")) {
        const VolumeListItem volume = volumeListItem(source);
        volumeNames << volume.name;
        EXPECT_EQ(volume.driver, u"local") << volume.name.toStdString();
    }
    EXPECT_EQ(volumeNames, (QStringList{QStringLiteral("pgdata"), QStringLiteral("webdata"),
                                        QStringLiteral("9c1f6a2e-54b7-4d0e-8f3a-6b2d1e7c4a90")}));

    // 1.x networks have a mode and a plugin but no driver member at all: the mode stands in for it
    QStringList networkNames;
    for (const JSONObject &source : fixtureObjects("network-list.json")) {
        const NetworkListItem network = networkListItem(source);
        networkNames << network.name;
        EXPECT_EQ(network.id, network.name);
        EXPECT_EQ(network.driver, u"nat");
    }
    EXPECT_EQ(networkNames, (QStringList{QStringLiteral("backend"), QStringLiteral("default")}));
}
