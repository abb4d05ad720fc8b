// What the console panel shows for a tool's output: JSON laid out, anything else as it came.
#include "FuzzSupport.h"
#include "json/PrettyPrint.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QString shown = prettyPrintedOutput(input);
    const QString trimmed = input.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        FUZZ_CHECK(shown == input);
    // Laying out what is already laid out changes nothing.
    if (shown != input)
        FUZZ_CHECK(prettyPrintedOutput(shown) == shown);
    return 0;
}
