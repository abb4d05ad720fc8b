// The digest a manifest body names for this machine's platform.
#include "FuzzSupport.h"
#include "registry/ImageReference.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)manifestDigest(fuzz::bytes(data, size));
    return 0;
}
