#pragma once

#include "cli/ToolCommand.h"
#include "state/window/AreaContext.h"
#include "state/window/BatchFailures.h"
#include "state/window/CommandConsole.h"
#include "state/window/KeptItems.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReleaseThread.h"
#include "state/window/ReloadOrder.h"
#include "json/JSONValue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace moorline {

// What a list command's output became: its rows (none when the output was not a JSON
// array) and, when the run is to be shown, the output prepared for display.
template <typename Record> struct BuiltList {
    std::optional<QList<Record>> rows;
    bool sameAsBasis = false; // the rows equal the list they were compared with
    // What the views' preparation made of rows that differ from the basis.
    typename ListPreparation<Record>::Result prepared;
    QString displayText;
    // How the list command ended, for the list's status.
    qint32 exitCode = 0;
    QString errorText;
};

// The output bytes of a list command read once: parsed, turned into rows and compared with
// the list they will replace; the display text is made only when the run is shown.
struct ListOutput {
    std::optional<QList<JSONObject>> objects;
    QString displayText;
};
ListOutput readListOutput(const QByteArray &bytes, bool wantDisplayText);

// Records a list run that the user asked to see (raw error left as it was). A run that
// succeeded but printed no JSON array is shown as a failure: the list was not changed.
void recordListRun(CommandConsole &console, const QString &commandText, const QString &displayText,
                   const CLIResult &result, bool readAsList);

// Builds the rows off the main thread. A plain function (not a coroutine) so its inputs
// are copied into the job before anything suspends; the result lands in `out`, so no copy
// of the rows is left behind in the future's result store.
template <typename Record>
QFuture<void> buildListInBackground(std::shared_ptr<BuiltList<Record>> out, const QByteArray &bytes,
                                    bool wantDisplayText, Record (*builder)(const JSONObject &),
                                    const QList<Record> &basis,
                                    typename ListPreparation<Record>::Preparer preparer)
{
    return QtConcurrent::run([out, bytes, wantDisplayText, builder, basis, preparer = std::move(preparer)] {
        ListOutput output = readListOutput(bytes, wantDisplayText);
        out->displayText = std::move(output.displayText);
        if (!output.objects)
            return;
        QList<Record> rows;
        rows.reserve(output.objects->size());
        for (const JSONObject &object : std::as_const(*output.objects))
            rows.append(builder(object));
        out->sameAsBasis = rows == basis;
        if (!out->sameAsBasis)
            out->prepared = preparer.run(rows);
        out->rows = std::move(rows);
    });
}

// Runs a list command and builds its rows; records the run when it is shown (whatever the exit
// code). The rows are there only when the command succeeded and printed a JSON array; the list
// stays as it was otherwise. Rows that differ from `basis` are also prepared for the list's views
// by `preparer`. Gives none when the console has gone meanwhile. Nothing else
// happens here: what a reload means beyond its rows is the business of the area that owns the list.
template <typename Record>
QCoro::Task<std::shared_ptr<BuiltList<Record>>>
runListCommand(AreaContext context, QStringList args, ReloadRecording recording,
               Record (*builder)(const JSONObject &), QList<Record> basis,
               typename ListPreparation<Record>::Preparer preparer = {})
{
    QPointer<CommandConsole> console(context.console);
    const bool recordOutput = recording == ReloadRecording::Shown;
    RunOptions options;
    options.keepStandardOutputBytes = true;
    const CLIResult result = co_await context.runner->run(args, options);
    const bool succeeded = result.exitCode == 0;
    auto built = std::make_shared<BuiltList<Record>>();
    built->exitCode = result.exitCode;
    built->errorText = result.stderr;
    if (!succeeded && !recordOutput)
        co_return built;
    // A named comparison basis: g++ 12 destroys temporaries inside a co_await expression twice.
    QList<Record> comparedWith = succeeded ? basis : QList<Record>();
    co_await buildListInBackground(built, result.stdoutBytes, recordOutput, builder, comparedWith,
                                   std::move(preparer));
    // This frame may outlive the replacement of the list: drop its references to the old rows
    // now, so the rows are last released (and freed) on a worker, not here.
    comparedWith = {};
    basis = {};
    if (!console)
        co_return std::shared_ptr<BuiltList<Record>>();
    if (recordOutput)
        recordListRun(*console, toolCommandText(args), built->displayText, result, built->rows.has_value());
    if (!succeeded)
        built->rows.reset();
    co_return built;
}

// Replaces a list property with reloaded rows, and what was prepared for its views beside them in
// the list's `preparation`. The comparison made off the main thread holds while the property still holds the
// list that was compared.
template <typename Property, typename Record>
void replaceList(ListPreparation<Record> &preparation, Property &property, BuiltList<Record> &built,
                 QList<Record> basis)
{
    QList<Record> current = property.value();
    const bool unchanged = current.isSharedWith(basis) ? built.sameAsBasis : current == *built.rows;
    if (unchanged) {
        releaseInBackground(std::move(*built.rows), std::move(basis));
        if (built.prepared.prepared)
            releaseOnIdleThread([held = std::move(built.prepared.prepared)]() mutable { held.reset(); });
        return;
    }
    property.setValueBypassingBindings(std::move(*built.rows));
    preparation.attach(property.value(), std::move(built.prepared));
    property.notify();
    releaseInBackground(std::move(current), std::move(basis));
}

// Reloads the list an area holds in `property`: gives the list as it stands afterwards, or
// none when it stayed as it was because the command failed or printed no JSON array. Rows
// that arrive after those of a reload started later (counted in the area's `order`) are
// dropped, so the list never goes back to an older state of the tool. The list's `status`
// learns from every reload whether the rows are current; its `preparation` makes the rows'
// cells for the views on the worker and keeps them beside the list. A failed command is handed to the
// area's `onFailure`, when given, after it was recorded.
template <typename Area, typename Property, typename Record>
QCoro::Task<std::optional<QList<Record>>>
reloadListProperty(Area *area, Property Area::*property, ReloadOrder Area::*order, ListStatus Area::*status,
                   ListPreparation<Record> Area::*preparation, AreaContext context, QStringList args,
                   ReloadRecording recording, Record (*builder)(const JSONObject &),
                   void (Area::*onFailure)(const CLIResult &) = nullptr)
{
    QPointer<Area> self(area);
    const quint64 ticket = ++(area->*order).started;
    QList<Record> basis = (area->*property).value();
    // Named: g++ 12 destroys temporaries inside a co_await expression twice.
    const typename ListPreparation<Record>::Preparer preparer = (area->*preparation).preparer();
    const auto built = co_await runListCommand(context, args, recording, builder, basis, preparer);
    if (!self || !built)
        co_return std::nullopt;
    (area->*status).takeReloadOutcome(ticket, built->exitCode, built->errorText);
    if (!built->rows) {
        if (onFailure && built->exitCode != 0) {
            CLIResult failure;
            failure.exitCode = built->exitCode;
            failure.stderr = built->errorText;
            (area->*onFailure)(failure);
        }
        co_return std::nullopt;
    }
    ReloadOrder &reloads = area->*order;
    if (ticket < reloads.applied) {
        // A reload started after this one has replaced the list already: these rows are older.
        releaseInBackground(std::move(*built->rows), std::move(basis));
        co_return QList<Record>((area->*property).value());
    }
    reloads.applied = ticket;
    // Moved, so the rows replaced are last referenced, and freed, on a worker thread.
    replaceList(area->*preparation, area->*property, *built, std::move(basis));
    co_return QList<Record>((area->*property).value());
}

// Runs the tool and records the run, then reloads the owner's list (silently: the run is what
// the console shows) unless the owner has gone meanwhile. A run that prints nothing of its own
// shows `plainResult` (see CommandConsole::showPlainResult).
QCoro::Task<> runThenReload(QObject *owner, CommandConsole *console, QStringList args,
                            std::function<QCoro::Task<>()> reload, QString plainResult);

// runThenReload for one command over several names (`delete a b c`): when some failed, the
// console shows "Could not <verb>: a (reason), …" for them and for `skipped` (names the app
// left out of the run, with its reasons), while the log keeps what the tool printed. A
// failure the reader cannot tie to names (the service being down) keeps the usual message.
// A name the tool found in use is said to be used by the containers `usersOf` gives.
QCoro::Task<> runBatchThenReload(QObject *owner, CommandConsole *console, QStringList args, QString verb,
                                 std::function<QCoro::Task<>()> reload, QString plainResult,
                                 QList<BatchFailure> skipped = {}, UsersOfName usersOf = {});

// A list that could not be read for an operation (failed, or printed no JSON array): the
// tool's message, then what was therefore not done ("Nothing was deleted.").
ConsoleEntry listReadFailure(const QStringList &args, qint32 exitCode, const QString &stderrText,
                             const QString &nothingDone);

// Names what a deletion by name kept ("Kept db: it is running now"), under `label` in the log.
// After a run (`afterRun`) the lines are added to what the console shows of it; otherwise they
// are the console's whole result. Nothing for none.
void reportKeptItems(CommandConsole &console, const QString &label, const QList<KeptItem> &kept,
                     bool afterRun);

} // namespace moorline
