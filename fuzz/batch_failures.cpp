// The error output of commands over several names, read into "Could not delete: a (reason), …",
// and the sign-in's readers: its failure line, the typed server and the registry list.
#include "FuzzSupport.h"
#include "state/registries/RegistrySignIn.h"
#include "state/window/BatchFailures.h"
#include "json/JSONValue.h"

#include <QRegularExpression>

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    const QList<BatchFailure> failures = readBatchFailures(text);
    const QString message = batchFailureMessage(u"delete"_s, failures);
    // One line, naming every failure it reports.
    FUZZ_CHECK(!message.contains(u'\n'));
    for (const BatchFailure &failure : failures) {
        FUZZ_CHECK(!failure.name.contains(u'\n') && !failure.reason.contains(u'\n'));
        if (!message.isEmpty())
            FUZZ_CHECK(message.contains(failure.name));
    }

    FUZZ_CHECK(!signInFailureMessage(u"ghcr.io"_s, 1, text).contains(u'\n'));
    // A server is a host with an optional port, or nothing: never a word the tool reads as an option.
    const QString server = signInServer(text);
    static const QRegularExpression host(u"^[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?$"_s);
    FUZZ_CHECK(server.isEmpty() || host.match(server).hasMatch());
    if (const std::optional<QList<JSONObject>> rows = parseJSONObjectArray(fuzz::bytes(data, size))) {
        for (const JSONObject &row : *rows)
            (void)registryLogin(row);
    }
    return 0;
}
