#include "state/window/ListReload.h"

#include "cli/ProcessLauncher.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "json/PrettyPrint.h"

using namespace Qt::StringLiterals;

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
                   const CLIResult &result, bool readAsList)
{
    QString error = errorMessage(result.exitCode, result.stderr);
    if (error.isEmpty() && !readAsList)
        error =
            u"The output could not be read as a list (it is not a JSON array); the list was not changed."_s;
    const ConsoleEntry entry{commandText, displayText, result.stderr, error};
    // The console keeps the raw error of the last run it showed; the log gets the list's own.
    ConsoleEntry shown = entry;
    shown.rawError.reset();
    console.show(shown);
    console.log(entry);
}

QCoro::Task<> runThenReload(QObject *owner, CommandConsole *console, QStringList args,
                            std::function<QCoro::Task<>()> reload, QString plainResult)
{
    QPointer<QObject> self(owner);
    const CLIResult result = co_await console->runCommand(args);
    if (!self)
        co_return;
    console->showPlainResult(args, result, plainResult);
    co_await reload();
}

QCoro::Task<> runBatchThenReload(QObject *owner, CommandConsole *console, QStringList args, QString verb,
                                 std::function<QCoro::Task<>()> reload, QString plainResult,
                                 QList<BatchFailure> skipped, UsersOfName usersOf)
{
    QPointer<QObject> self(owner);
    const CLIResult result = co_await console->runCommand(args);
    if (!self)
        co_return;
    console->showPlainResult(args, result, plainResult);
    QList<BatchFailure> failures = skipped;
    if (result.exitCode != 0)
        failures.append(namingUsers(readBatchFailures(result.stderr), usersOf));
    if (const QString message = batchFailureMessage(verb, failures); !message.isEmpty())
        console->show({std::nullopt, std::nullopt, std::nullopt, message});
    co_await reload();
}

ConsoleEntry listReadFailure(const QStringList &args, qint32 exitCode, const QString &stderrText,
                             const QString &nothingDone)
{
    const QString why = exitCode != 0 ? errorMessage(exitCode, stderrText)
                                      : u"The output could not be read as a list (it is not a JSON array)."_s;
    return ConsoleEntry::note(toolCommandText(args), QString(), why + u"\n\n"_s + nothingDone);
}

void reportKeptItems(CommandConsole &console, const QString &label, const QList<KeptItem> &kept,
                     bool afterRun)
{
    if (kept.isEmpty())
        return;
    const ConsoleEntry note = ConsoleEntry::note(label, keptItemsText(kept), QString());
    if (!afterRun) {
        console.record(note);
        return;
    }
    console.show({std::nullopt, joinNonEmpty(console.current().output.value_or(QString()), *note.output)});
    console.log(note);
}

} // namespace moorline
