// Other texts the app reads from tools it runs: error output turned into a message, a
// container list searched for the newest name, output checked for a refused ownership
// change or a finished install, and an image's entrypoint script patched.
#include "FuzzSupport.h"
#include "state/containers/EntrypointScriptText.h"
#include "state/window/ErrorMessage.h"
#include "state/system/HomebrewOutput.h"
#include "state/run/PermissionRemedy.h"
#include "state/run/RunArguments.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const qint32 exitCode = size > 0 ? qint32(data[0]) - 128 : 1;
    (void)errorMessage(exitCode, text);
    (void)lastContainerNameInList(input);
    (void)isPermissionProblem(text);
    const QList<QByteArray> streams = fuzz::parts(data, size);
    (void)homebrewOutputShowsCompletion(QString::fromUtf8(streams.first()),
                                        QString::fromUtf8(streams.last()));
    (void)patchedEntrypointScript(text);
    return 0;
}
