#include "state/ListReload.h"

#include "cli/ProcessLauncher.h"
#include "state/CommandConsole.h"
#include "state/ErrorMessage.h"
#include "json/PrettyPrint.h"

namespace moorline {

ListOutput readListOutput(const QByteArray &bytes, bool wantDisplayText)
{
    ListOutput output;
    const auto document = parseJSONDocument(bytes);
    if (document && document->isArray())
        output.objects = jsonObjects(document->array());
    if (wantDisplayText) {
        // Shown the way any recorded output is: JSON pretty-printed, other text unchanged.
        output.displayText = document ? prettyDocument(*document)
                                      : prettyPrintedOutput(decodeUtf8Strict(bytes).value_or(QString()));
    }
    return output;
}

void recordListRun(CommandConsole &console, const QString &commandText, const QString &displayText,
                   const CLIResult &result)
{
    console.recordListOutput(commandText, displayText, result.stderr,
                             errorMessage(result.exitCode, result.stderr));
}

} // namespace moorline
