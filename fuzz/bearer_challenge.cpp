// The WWW-Authenticate value a registry answers with.
#include "FuzzSupport.h"
#include "registry/ImageReference.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)parseBearerChallenge(fuzz::text(data, size));
    return 0;
}
