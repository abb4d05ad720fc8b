// The release metadata the kernel download reads, the asset it chooses, and the member
// list of the downloaded archive.
#include "FuzzSupport.h"
#include "state/system/KernelRelease.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const ReleaseDecoding decoding = decodeGitHubRelease(input);
    FUZZ_CHECK(decoding.release.has_value() != !decoding.error.isEmpty());
    if (decoding.release) {
        const QString folder = kernelReleaseFolderName(decoding.release->tagName);
        FUZZ_CHECK(isPlainFileName(folder));
        for (bool zstd : {false, true}) {
            if (const auto asset = chooseKernelAsset(decoding.release->assets, zstd)) {
                FUZZ_CHECK(decoding.release->assets.contains(*asset));
                FUZZ_CHECK(isPlainFileName(asset->name));
                (void)kernelAssetURL(asset->browserDownloadURL);
            }
        }
    }
    const QStringList members = QString::fromUtf8(input).split(u'\n');
    (void)unsafeArchiveMember(members);
    return 0;
}
