// The answer of the repository search API.
#include "FuzzSupport.h"
#include "records/ImageSearchRecords.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const auto response = decodeDockerHubSearchResponse(fuzz::bytes(data, size))) {
        for (const DockerHubRepository &repository : response->results)
            FUZZ_CHECK(repository.id().contains(u'/'));
    }
    return 0;
}
