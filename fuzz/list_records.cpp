// The four list readers over whatever the tool's list commands print: every element of an
// array becomes a row, and no member's shape can stop that.
#include "FuzzSupport.h"
#include "records/ListRecords.h"
#include "json/JSONValue.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QList<JSONObject>> objects = parseJSONObjectArray(fuzz::bytes(data, size));
    if (!objects)
        return 0;
    for (const JSONObject &object : *objects) {
        const ContainerListItem container = containerListItem(object);
        (void)container.portsText();
        for (const ContainerPortLink &link : container.portLinks())
            FUZZ_CHECK(link.url.isValid());
        (void)qHash(container);
        const ImageListItem image = imageListItem(object);
        (void)qHash(image);
        const VolumeListItem volume = volumeListItem(object);
        FUZZ_CHECK(volume.id == volume.name);
        const NetworkListItem network = networkListItem(object);
        FUZZ_CHECK(network.id == network.name);
    }
    return 0;
}
