// The edit sheet's rows of a container's settings, one cell changed, read back and given to the
// tool again: each change reaches the options, and what was left alone comes back whole.
#include "records/ContainerSettings.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RecreatePlan.h"
#include "state/run/RunArguments.h"
#include "state/run/SettingsRows.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Wraps a configuration fragment in a minimal record and turns it into settings. For example, "{}"
// becomes {"id":"c","configuration":{}}. The image is set by hand afterwards because the fragments
// used here name none.
ContainerSettings recordSettings(const char *configuration)
{
    const QByteArray json = R"({"id":"c","configuration":)" + QByteArray(configuration) + "}";
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. A mistyped
    // fragment is reported with its text, and the function then goes on with an empty object.
    EXPECT_TRUE(document.isObject()) << json.constData();
    ContainerSettings settings = containerSettings(document.object());
    settings.image = u"alpine"_s;
    return settings;
}

// True if part stands in whole as one unbroken run, in order. An option must therefore sit
// directly before its value: {"-p", "8080:80/udp"} does not match when the two are apart. An empty
// part matches, and one longer than whole does not.
bool containsRun(const QStringList &whole, const QStringList &part)
{
    for (qsizetype i = 0; i + part.size() <= whole.size(); ++i) {
        if (whole.mid(i, part.size()) == part)
            return true;
    }
    return false;
}

// The sheet's tables as it fills them from a container.
struct Rows {
    SettingsRowList ports;
    SettingsRowList mounts;
    SettingsRowList environment;
    SettingsRowList networks;
};

Rows rowsOf(const ContainerSettings &settings)
{
    // The braces fill Rows by position and its four members share one type, so a swapped order
    // would still compile and put rows in the wrong table.
    return {portRows(settings.ports), mountRows(settings.mounts), environmentRows(settings.environment),
            networkRows(settings.networks)};
}

// The settings the rows give, read against the container's own items as the sheet reads them.
std::optional<QString> readRows(const Rows &rows, const ContainerSettings &shown, ContainerSettings *edited)
{
    *edited = shown;
    // Starting from a copy of the shown settings keeps what no table holds, such as the image. The
    // first problem ends the reading, which leaves the later sections as copied.
    if (auto problem = readPortRows(rows.ports, shown.ports, &edited->ports))
        return problem;
    if (auto problem = readMountRows(rows.mounts, shown.mounts, &edited->mounts))
        return problem;
    if (auto problem = readEnvironmentRows(rows.environment, &edited->environment))
        return problem;
    // The last result is passed on as it is, so std::nullopt means that all four tables were read.
    return readNetworkRows(rows.networks, shown.networks, &edited->networks);
}

const char *const webPort =
    R"({"publishedPorts":[{"containerPort":80,"count":1,"hostAddress":"0.0.0.0","hostPort":8080,"proto":"tcp"}]})";
const char *const srvBind =
    R"({"mounts":[{"destination":"/srv","options":[],"source":"/srv","type":{"bind":{}}}]})";
// The value itself holds a "=", so the row must split name and value at the first one only.
const char *const javaOptions = R"({"initProcess":{"environment":["JAVA_OPTS=-Da=b"]}})";

} // namespace

TEST(SettingsRowsEdit, EachChangedCellReachesTheOptions)
{
    struct Case {
        const char *what;
        const char *configuration;
        // Edits the rows in place, as a user would, before they are read back.
        std::function<void(Rows &)> change;
        QStringList expected; // consecutive options
    };
    const Case cases[] = {
        {"only the protocol changed is an edit",
         webPort,
         [](Rows &r) { r.ports[0][3] = u"udp"_s; },
         {u"-p"_s, u"8080:80/udp"_s}},
        {"the highest port", webPort, [](Rows &r) { r.ports[0][1] = u"65535"_s; }, {u"-p"_s, u"65535:80"_s}},
        {"ro typed in the options column",
         srvBind,
         [](Rows &r) { r.mounts[0][3] = u"ro"_s; },
         {u"-v"_s, u"/srv:/srv:ro"_s}},
        {"a typed row names its volume",
         "{}",
         [](Rows &r) {
             // The cells of a mount row are type, source, destination and options.
             r.mounts.append({u"volume"_s, u"data"_s, u"/d"_s, QString()});
         },
         {u"-v"_s, u"data:/d"_s}},
        {"a new anonymous read-only volume",
         "{}",
         [](Rows &r) {
             // With no source there is no name to put before a colon, so the --mount form is
             // expected here instead of -v.
             r.mounts.append({u"volume"_s, QString(), u"/a"_s, u"ro"_s});
         },
         {u"--mount"_s, u"type=volume,target=/a,ro"_s}},
        {"a value holding \"=\", untouched", javaOptions, [](Rows &) {}, {u"-e"_s, u"JAVA_OPTS=-Da=b"_s}},
        {"a value holding \"=\", another row added",
         javaOptions,
         [](Rows &r) {
             // The expected run spans both variables, so it also checks that the old row stays
             // ahead of the added one.
             r.environment.append({u"B"_s, u"1"_s});
         },
         {u"-e"_s, u"JAVA_OPTS=-Da=b"_s, u"-e"_s, u"B=1"_s}},
        {"a network after the default one",
         R"({"networks":[{"network":"default","options":{"hostname":"c"}}]})",
         [](Rows &r) {
             r.networks.append({u"backend"_s, QString(), QString()});
         },
         {u"--network"_s, u"default"_s, u"--network"_s, u"backend"_s}},
        {"the default network's own MTU next to a new network",
         R"({"networks":[{"network":"default","options":{"hostname":"c","mtu":1280}}]})",
         [](Rows &r) {
             // The run needs "default" alone, directly followed by the next --network. An MTU of
             // 1280 written onto the default network's value would break the match.
             r.networks.append({u"backend"_s, QString(), QString()});
         },
         {u"--network"_s, u"default"_s, u"--network"_s, u"backend"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ContainerSettings shown = recordSettings(c.configuration);
        Rows rows = rowsOf(shown);
        c.change(rows);
        ContainerSettings edited;
        // ASSERT, since options built from half-read settings would say nothing. It ends the whole
        // test, while the EXPECT below lets the remaining cases run.
        ASSERT_EQ(readRows(rows, shown, &edited), std::nullopt);
        const QStringList options = containerOptions(edited);
        EXPECT_TRUE(containsRun(options, c.expected)) << options.join(u' ').toStdString();
    }
}

TEST(SettingsRowsEdit, ABindSourceInTheHomeFolderIsAskedForAndCreated)
{
    const test::TempHome home;
    const QString site = home.path() + u"/site"_s;
    const ContainerSettings shown = recordSettings("{}");
    Rows rows = rowsOf(shown);
    // The row holds the short "~/site", while every check below expects the full path under the
    // temporary home.
    rows.mounts.append({u"bind"_s, u"~/site"_s, u"/site"_s, QString()});
    ContainerSettings edited;
    ASSERT_EQ(readRows(rows, shown, &edited), std::nullopt);
    EXPECT_TRUE(containsRun(containerOptions(edited), {u"-v"_s, site + u":/site"_s}));
    // Edit asks before it makes the folder, naming it; then the folder is there before the run.
    EXPECT_EQ(missingHostFolders(edited), QStringList{site});
    EXPECT_TRUE(missingFoldersQuestion(missingHostFolders(edited)).contains(site));
    // The question is checked before this loop because creating the folder empties the list of
    // missing ones, as the last line confirms.
    for (const QString &folder : recreateHostFolders(edited))
        EXPECT_EQ(createMissingHostFolder(folder), std::nullopt);
    EXPECT_TRUE(QFileInfo(site).isDir());
    EXPECT_TRUE(missingHostFolders(edited).isEmpty());
}
