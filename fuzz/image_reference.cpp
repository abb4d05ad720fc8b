// Image references as users type them and as the tool lists them.
#include "FuzzSupport.h"
#include "registry/ImageReference.h"
#include "state/run/RunArguments.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    if (const auto parsed = parseImageReference(input, u"docker.io"_s)) {
        FUZZ_CHECK(!parsed->repository.isEmpty());
        FUZZ_CHECK(!parsed->registry.isEmpty());
        FUZZ_CHECK(!readsAsOption(input));
    }
    (void)isRegistryComponent(input);
    const QString clean = sanitizeImageReference(input);
    FUZZ_CHECK(sanitizeImageReference(clean) == clean);
    FUZZ_CHECK(!readsAsOption(clean)); // the tool never reads a cleaned reference as an option
    (void)nameBasedCommand(input);
    return 0;
}
