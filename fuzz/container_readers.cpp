// The readers of `container inspect` and `volume inspect` records: image, mounts, the
// entrypoint script mount, environment, process, ports, resources, folder key and mount point,
// the complete settings, and the recreate's run arguments built from them.
#include "FuzzSupport.h"
#include "records/ContainerReaders.h"
#include "records/ContainerSettings.h"
#include "records/ListRecords.h"
#include "state/run/RecreateArguments.h"
#include "state/volumes/VolumePermissions.h"
#include "json/JSONValue.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QList<JSONObject>> records = parseJSONObjectArray(fuzz::bytes(data, size));
    if (!records)
        return 0;
    for (const JSONObject &record : *records) {
        (void)containerImageReference(record);
        for (const ContainerMount &mount : containerMounts(record))
            FUZZ_CHECK(!mount.destination.isEmpty());
        const EntrypointScriptMount script = entrypointScriptMount(record);
        FUZZ_CHECK(script.found || script.hostPath.isEmpty());
        (void)containerEnvironment(record);
        (void)containerProcess(record);
        (void)containerPublishedPorts(record);
        ContainerSettings settings = containerSettings(record);
        FUZZ_CHECK(containerSettings(record) == settings);
        settings.name = u"web"_s;
        const QStringList recreate = recreateArguments(settings);
        FUZZ_CHECK(recreate.mid(0, 4) == (QStringList{u"run"_s, u"-d"_s, u"--name"_s, u"web"_s}));
        // The process's arguments end the list, word for word.
        const qsizetype count = settings.process.arguments.size();
        FUZZ_CHECK(recreate.mid(recreate.size() - count) == settings.process.arguments);
        (void)containerResources(record);
        const ContainerListItem row = containerListItem(record);
        (void)containerFolderKey(row);
        (void)volumeMountpoint(record);
        (void)volumeDestination(u"data"_s, row);
    }
    return 0;
}
