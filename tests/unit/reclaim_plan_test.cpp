// What "Reclaim Space" offers, worked out from the lists read for it, and what it keeps of a
// chosen plan when the lists read again just before the deletes say something has changed.
#include "records/ListRecords.h"
#include "state/stats/ReclaimPlan.h"
#include "json/JSONValue.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// A container as `list --all --format json` (or `inspect`) describes it.
ContainerListItem container(const char *json)
{
    return containerListItem(JSONValue::decode(QByteArray(json))->objectValue());
}

ImageListItem image(const QString &reference)
{
    return {reference, reference, {}, {}};
}

VolumeListItem volume(const QString &name)
{
    return {name, name, {}, {}};
}

NetworkListItem network(const QString &name, const char *labels = "{}")
{
    const JSONObject raw{{u"configuration"_s, JSONObject{{u"labels"_s, JSONValue::decode(labels)->qt()}}}};
    return {name, name, {}, raw};
}

const char *webJson = R"({"configuration":{"id":"web","image":{"reference":"docker.io/library/nginx:latest"},
    "mounts":[{"source":"/v/site/volume.img","destination":"/srv",
               "type":{"volume":{"name":"site","format":"ext4","cache":"auto","sync":"full"}}}],
    "networks":[{"network":"frontend"}]},"status":"running"})";
const char *oldJson = R"({"configuration":{"id":"old","image":{"reference":"docker.io/library/redis:7"},
    "mounts":[{"source":"/v/cache/volume.img","destination":"/data",
               "type":{"volume":{"name":"cache","format":"ext4","cache":"auto","sync":"full"}}}]},
    "status":"stopped"})";
// An older tool's shape: the list shows the name, the id is another text.
const char *batchJson = R"({"configuration":{"name":"batch","ID":"c0ffee",
    "image":{"reference":"docker.io/library/alpine:3.20"}},"status":{"state":"exited"}})";
// A running machine: `list` hides it, `inspect` of the id `stats` names describes it.
const char *machineJson =
    R"({"configuration":{"id":"dev-3fa91c","image":{"reference":"docker.io/library/httpd:2.4"},
    "labels":{"com.apple.container.plugin":"machine"},
    "mounts":[{"source":"/v/mdata/volume.img","destination":"/home",
               "type":{"volume":{"name":"mdata","format":"ext4","cache":"auto","sync":"full"}}}],
    "networks":[{"network":"lab2"}]},"status":"running"})";

TEST(ReclaimPlanRules, WhatWouldGoPerKind)
{
    ReclaimInventory inventory;
    inventory.containers = {container(webJson), container(oldJson), container(batchJson)};
    inventory.machines = {container(machineJson)};
    for (const char *reference :
         {"docker.io/library/nginx:latest", "docker.io/library/redis:7", "docker.io/library/alpine:3.20",
          "docker.io/library/alpine@sha256:abcd", "localhost:5000/team/app:1.2",
          "docker.io/library/httpd:2.4", "ghcr.io/apple/containerization/vminit:0.9",
          "ghcr.io/apple/container-builder-shim/builder:0.6.1"})
        inventory.images.append(image(QString::fromUtf8(reference)));
    inventory.volumes = {volume(u"site"_s), volume(u"cache"_s), volume(u"scratch"_s), volume(u"mdata"_s)};
    inventory.networks = {network(u"default"_s), network(u"frontend"_s), network(u"lab"_s),
                          network(u"lab2"_s),
                          network(u"hostnet"_s, R"({"com.apple.container.resource.role":"builtin"})")};

    const ReclaimPlan plan = reclaimPlan(inventory);
    // Stopped containers by the name the list shows; alpine:3.20 stays with the stopped batch.
    EXPECT_EQ(plan.stoppedContainers, (QStringList{u"batch"_s, u"old"_s}));
    EXPECT_EQ(plan.untaggedImages, QStringList{u"docker.io/library/alpine@sha256:abcd"_s});
    // Neither the machine's image nor the tool's init and builder images.
    EXPECT_EQ(plan.unusedTaggedImages, QStringList{u"localhost:5000/team/app:1.2"_s});
    EXPECT_EQ(plan.unusedVolumes, QStringList{u"scratch"_s}); // a stopped container's and the machine's stay
    EXPECT_EQ(plan.unusedNetworks, QStringList{u"lab"_s});    // never a built-in one, whatever its name
}

// Between the sheet and the deletes: only what was chosen can go, and of that only what still
// fits; the rest is named with the reason.
TEST(ReclaimPlanRules, WhatChangedSinceTheSheetOpenedIsKept)
{
    ReclaimPlan chosen;
    chosen.stoppedContainers = {u"db"_s, u"old"_s, u"gone"_s};
    chosen.untaggedImages = {u"docker.io/library/alpine@sha256:abcd"_s};
    chosen.unusedTaggedImages = {u"docker.io/library/redis:7"_s, u"docker.io/library/removed:1"_s};
    chosen.unusedVolumes = {u"cache"_s, u"scratch"_s};
    chosen.unusedNetworks = {u"lab2"_s, u"gone-net"_s};

    ReclaimInventory now;
    now.containers = {
        container(R"({"configuration":{"id":"db"},"status":"running"})"),
        container(R"({"configuration":{"id":"old"},"status":"stopped"})"),
        // Stopped since the sheet opened: it was never listed, so it stays.
        container(R"({"configuration":{"id":"web"},"status":"stopped"})"),
        container(R"({"configuration":{"id":"cacher","image":{"reference":"docker.io/library/redis:7"},
                          "mounts":[{"source":"/v/cache/volume.img","destination":"/data",
                          "type":{"volume":{"name":"cache","format":"ext4","cache":"auto","sync":"full"}}}]},
                          "status":"running"})")};
    now.machines = {container(machineJson)};
    now.images = {image(u"docker.io/library/alpine@sha256:abcd"_s), image(u"docker.io/library/redis:7"_s)};
    now.volumes = {volume(u"cache"_s), volume(u"scratch"_s)};
    now.networks = {network(u"default"_s), network(u"lab2"_s)};

    QList<KeptItem> kept;
    const ReclaimPlan remaining = stillReclaimable(chosen, now, kept);
    ReclaimPlan expected;
    expected.stoppedContainers = {u"old"_s};
    expected.untaggedImages = {u"docker.io/library/alpine@sha256:abcd"_s};
    expected.unusedVolumes = {u"scratch"_s};
    EXPECT_EQ(remaining, expected);
    EXPECT_EQ(kept, (QList<KeptItem>{{u"db"_s, u"it is running now"_s},
                                     {u"gone"_s, u"it no longer exists"_s, true},
                                     {u"docker.io/library/redis:7"_s, u"cacher uses it now"_s},
                                     {u"docker.io/library/removed:1"_s, u"it no longer exists"_s, true},
                                     {u"cache"_s, u"cacher uses it now"_s},
                                     {u"lab2"_s, u"dev-3fa91c uses it now"_s},
                                     {u"gone-net"_s, u"it no longer exists"_s, true}}));
    EXPECT_EQ(keptItemsText(kept.mid(0, 2)),
              u"Kept db: it is running now\nSkipped gone: it no longer exists"_s);
}

} // namespace
