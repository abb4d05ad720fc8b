// Other texts the app reads from tools it runs: error output turned into a message, the id a
// detached run printed, output checked for a refused ownership change or a finished install,
// and an image's entrypoint script patched.
#include "FuzzSupport.h"
#include "state/containers/EntrypointScriptText.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/PermissionRemedy.h"
#include "state/run/RunArguments.h"
#include "state/system/HomebrewOutput.h"
#include "state/window/ErrorMessage.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const qint32 exitCode = size > 0 ? qint32(data[0]) - 128 : 1;
    (void)errorMessage(exitCode, text);
    const QStringList detachedRun{u"run"_s, u"-d"_s, u"alpine"_s};
    if (const auto id = startedContainerName(detachedRun, 0, text))
        FUZZ_CHECK(!id->isEmpty() && id->size() <= 63 && !id->contains(u'\n'));
    (void)isPermissionProblem(text);
    const QList<QByteArray> streams = fuzz::parts(data, size);
    (void)homebrewOutputShowsCompletion(QString::fromUtf8(streams.first()),
                                        QString::fromUtf8(streams.last()));
    (void)patchedEntrypointScript(text);
    return 0;
}
