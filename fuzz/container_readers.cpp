// The readers of `container inspect` and `volume inspect` records: image, mounts, the
// entrypoint script mount, environment, command, resources, folder key and mount point.
#include "FuzzSupport.h"
#include "records/ContainerReaders.h"
#include "records/ListRecords.h"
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
        for (const RunVolumeMapping &mount : containerMounts(record))
            (void)mount;
        const EntrypointScriptMount script = entrypointScriptMount(record);
        FUZZ_CHECK(script.found || script.hostPath.isEmpty());
        (void)containerEnvironment(record);
        (void)containerCommand(record);
        (void)containerResources(record);
        const ContainerListItem row = containerListItem(record);
        (void)containerFolderKey(row);
        (void)volumeMountpoint(record);
        (void)volumeDestination(u"data"_s, row);
    }
    return 0;
}
