// What `id` and `stat -c '%u:%g'` print inside a container.
#include "FuzzSupport.h"
#include "state/volumes/VolumePermissions.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    for (const auto &ids : {parseIdOutput(input), parseOwnerPair(input)}) {
        if (!ids)
            continue;
        FUZZ_CHECK(parseOwnerPair(ids->text()) == ids);
        (void)chownCommand(*ids, input);
    }
    return 0;
}
