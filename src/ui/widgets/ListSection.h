#pragma once

#include "models/ResourceTableModel.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/InspectView.h"
#include "ui/widgets/ResourceTable.h"
#include "json/JSONValue.h"
#include "json/PrettyPrint.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace moorline {

class CommandConsole;
class ConsoleSplitter;
class ListStatus;
class StaleListBanner;
class ToolbarRow;

// The page of a tab that lists one resource kind: a toolbar of one or more rows, the list
// with its filter field, and the console panel below a handle (a ConsoleSplitter). An action
// on the selected row is a toolbar button and an entry of the row's context menu at once,
// both enabled while there is a selection (and the action's own rule holds). An action whose
// outcome cannot be undone asks first, in the one confirmation sheet. While the list is out
// of date (the container system is stopped), a banner above it says so and offers the start,
// the rows are greyed and only the actions that need no service stay enabled: "refresh",
// "inspect", "openFolder", "openBindMounts" and "reveal". This part knows no record type;
// `ListSection<Model>` below adds it.
class ListSectionCore : public QWidget {
    Q_OBJECT
  public:
    ResourceTable *table() const { return m_table; }
    ConsoleSplitter *consoleSplitter() const { return m_splitter; }
    // The banner over an out-of-date list; none before `showListStatus`.
    StaleListBanner *staleBanner() const { return m_banner; }
    // The row's context menu: one entry per action on the selected row, in toolbar order,
    // each named as its button.
    QMenu *contextMenu() const { return m_menu; }
    // The inspect sheet while it is open.
    InspectView *inspectSheet() const { return m_inspectSheet; }
    // The confirmation sheet while it is open.
    ConfirmationSheet *confirmationSheet() const { return m_confirmationSheet; }

    // Applies every action's enabled rule again. A button whose operation is still running
    // stays disabled, and so does its menu entry.
    void updateActions();
    static constexpr int rowsAlwaysShown = 5; // the list keeps room for them; what is below gives way

  Q_SIGNALS:
    // The area's list has changed and the table shows the new rows.
    void listChanged();
    // The banner's "Start Container System" was pressed.
    void startServiceRequested();

  protected:
    ListSectionCore(ResourceTableModelCore *model, CommandConsole *console, QWidget *parent);
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Puts a widget into the toolbar row being filled, after what is there.
    void addToolbarWidget(QWidget *widget);
    // Later actions go into a new toolbar row below the others.
    void startToolbarRow();
    // Puts a widget between the list and the console panel.
    void addBelowList(QWidget *widget);
    // Puts a widget between the toolbar and the list.
    void addAboveList(QWidget *widget);
    // Follows the list's status: while it is out of date, the banner shows `message`.
    void showListStatus(ListStatus *status, const QString &message);

    // A button that needs no selection, enabled while `rule` holds (always without one).
    // Pressing it calls `operation` (see `start`); when `ask` gives a question, only once the
    // user has confirmed it.
    template <typename Operation>
    QPushButton *addAction(const QString &name, const QString &text, const QString &symbol,
                           Operation operation, std::function<bool()> rule = {},
                           std::function<std::optional<Confirmation>()> ask = {});
    // "Refresh", named "refresh" (Ctrl+R presses it), reloading the list with `operation`.
    template <typename Operation> QPushButton *addRefreshAction(Operation operation);
    // A name field and "Create", which runs `create` with the name trimmed (a blank name
    // creates nothing); Return in the field presses "Create". The field is emptied once a row
    // of that name has appeared, and keeps its text when none does. "Create" is enabled while
    // `rule` holds (always without one).
    QLineEdit *addCreateAction(const QString &placeholder, std::function<QCoro::Task<>(QString)> create,
                               std::function<bool()> rule = {});
    // A toolbar button named `name`, enabled while `rule` holds, that calls `trigger` when
    // pressed; with `inMenu`, also an entry of the row's context menu.
    QPushButton *addButton(const QString &name, const QString &text, const QString &symbol,
                           std::function<void(QPushButton *)> trigger, std::function<bool()> rule,
                           bool inMenu);

    // Calls an action's operation. One that returns a coroutine's task keeps the button
    // disabled until it has finished, then the rules are applied again; an empty optional
    // task means there was nothing to do; anything else has finished when it returns.
    template <typename Operation, typename... Args>
    void start(QPushButton *button, Operation &operation, Args &&...args);

    // Opens a window-modal sheet, made with `args` and this page as its parent, that is
    // deleted when it closes; `slot` follows it until then.
    template <typename Sheet, typename... Args> Sheet *openSheet(QPointer<Sheet> &slot, Args &&...args);
    // The inspect sheet with a record's JSON, pretty-printed, under `title`.
    InspectView *openInspector(const QString &title, const JSONObject &raw, const QString &goneText);
    // An open sheet no larger than the window, as far as its least size allows (it scrolls).
    void fitToWindow(QWidget *sheet) const;
    // Opens the confirmation sheet; `confirmed` runs when the user confirms, nothing otherwise.
    void confirmThen(const Confirmation &confirmation, std::function<void()> confirmed);

  private:
    struct Action {
        QPushButton *button;
        QAction *entry; // the context menu's entry; none for actions without a selection
        std::function<bool()> rule;
        bool needsService;
    };

    void runOperation(QPushButton *button, QCoro::Task<> operation);
    void showContextMenu(const QPoint &position);
    void applyListStatus();
    void orderFocus();      // Tab: the toolbar, the rest of the page, the console panel
    void makeRoomForList(); // what sits below the list shows only beside its rows

    ResourceTableModelCore *m_model;
    ResourceTable *m_table;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_listLayout;
    QWidget *m_list;
    QWidget *m_below;
    ConsoleSplitter *m_splitter;
    StaleListBanner *m_banner = nullptr;
    QPointer<ListStatus> m_status;
    QVBoxLayout *m_toolbar;
    QList<ToolbarRow *> m_rows;
    QMenu *m_menu;
    QList<Action> m_actions;
    QPointer<InspectView> m_inspectSheet;
    QPointer<ConfirmationSheet> m_confirmationSheet;
};

// The tab page over a table model, `Model` (a ResourceTableModel), and its records.
template <typename Model> class ListSection : public ListSectionCore {
  public:
    using Record = typename decltype(std::declval<const Model &>().recordAt(0))::value_type;

    Model *rows() const { return m_rows; }
    // The record of the selected row; none unless exactly one row is selected.
    std::optional<Record> selected() const { return m_rows->recordAt(table()->selectedRow()); }
    // The records of every selected row, in the order the table shows them.
    QList<Record> selectedRecords() const;
    // Opens the inspect sheet of the selected row (see `addInspectAction`).
    void showInspector();

  protected:
    explicit ListSection(CommandConsole *console, QWidget *parent = nullptr);

    // Shows the area's list and follows its changes; the rules are applied again after each.
    // When the area keeps a `listPreparation()`, its reloads prepare the table's rows.
    template <typename Area>
    void showList(Area *area, void (Area::*changed)(), QList<Record> (Area::*list)() const);
    // An action on the selected row: pressing it calls `operation` with the row's record
    // (see `start`). Enabled while a row is selected and `rule`, if given, holds for it. When
    // `ask` gives a question for the record, the operation runs only once it is confirmed.
    template <typename Operation>
    QPushButton *addSelectionAction(const QString &name, const QString &text, const QString &symbol,
                                    Operation operation, std::function<bool(const Record &)> rule = {},
                                    std::function<std::optional<Confirmation>(const Record &)> ask = {});
    // An action on every selected row at once: pressing it calls `operation` with their
    // records (see `start`). With a `rule`, only the selected rows it holds for: the action is
    // enabled while it holds for one of them at least (Start for a selection with one stopped
    // container starts that one). When `ask` gives a question for the records, the operation
    // runs only once it is confirmed. The table lets the user select several rows from then on (actions
    // added with addSelectionAction need exactly one).
    template <typename Operation>
    QPushButton *
    addBulkSelectionAction(const QString &name, const QString &text, const QString &symbol,
                           Operation operation, std::function<bool(const Record &)> rule = {},
                           std::function<std::optional<Confirmation>(const QList<Record> &)> ask = {});
    // "Inspect": a sheet with the selected row's JSON under `title`, following the row as the
    // list changes; `goneText` says when the row has gone. A double click or Return on a row
    // opens it too.
    QPushButton *addInspectAction(std::function<QString(const Record &)> title, const QString &goneText);
    // Keeps an open sheet bound to the model's `row` by its id (and its place among rows of
    // the same id): after every change of the list, `follow` gets the row's current record,
    // or none while the list has no such row. Ends with the sheet.
    template <typename Sheet>
    void followRow(Sheet *sheet, int row, std::function<void(Sheet *, const std::optional<Record> &)> follow);

  private:
    ListSection(Model *rows, CommandConsole *console, QWidget *parent);

    Model *m_rows;
    std::function<QString(const Record &)> m_inspectTitle;
    QString m_inspectGoneText;
};

template <typename Operation>
QPushButton *ListSectionCore::addAction(const QString &name, const QString &text, const QString &symbol,
                                        Operation operation, std::function<bool()> rule,
                                        std::function<std::optional<Confirmation>()> ask)
{
    // Shared with a confirmation that may still be open.
    auto shared = std::make_shared<Operation>(std::move(operation));
    auto trigger = [this, shared, ask = std::move(ask)](QPushButton *button) {
        const std::optional<Confirmation> question = ask ? ask() : std::nullopt;
        if (!question)
            start(button, *shared);
        else
            confirmThen(*question, [this, button, shared] { start(button, *shared); });
    };
    return addButton(name, text, symbol, std::move(trigger), std::move(rule), false);
}

template <typename Operation> QPushButton *ListSectionCore::addRefreshAction(Operation operation)
{
    return addAction(QStringLiteral("refresh"), tr("Refresh"), QStringLiteral("arrow.clockwise"),
                     std::move(operation));
}

template <typename Operation, typename... Args>
void ListSectionCore::start(QPushButton *button, Operation &operation, Args &&...args)
{
    using Result = std::invoke_result_t<Operation &, Args...>;
    if constexpr (std::is_void_v<Result>) {
        std::invoke(operation, std::forward<Args>(args)...);
        updateActions();
    } else if constexpr (std::is_same_v<Result, std::optional<QCoro::Task<>>>) {
        if (std::optional<QCoro::Task<>> task = std::invoke(operation, std::forward<Args>(args)...))
            runOperation(button, std::move(*task));
    } else {
        runOperation(button, std::invoke(operation, std::forward<Args>(args)...));
    }
}

template <typename Sheet, typename... Args>
Sheet *ListSectionCore::openSheet(QPointer<Sheet> &slot, Args &&...args)
{
    auto *sheet = new Sheet(std::forward<Args>(args)..., this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    slot = sheet;
    sheet->open();
    fitToWindow(sheet);
    return sheet;
}

template <typename Model>
ListSection<Model>::ListSection(CommandConsole *console, QWidget *parent)
    : ListSection(new Model, console, parent)
{
}

template <typename Model>
ListSection<Model>::ListSection(Model *rows, CommandConsole *console, QWidget *parent)
    : ListSectionCore(rows, console, parent), m_rows(rows)
{
    rows->setParent(this);
}

template <typename Model> void ListSection<Model>::showInspector()
{
    const std::optional<Record> record = selected();
    if (!record || !m_inspectTitle)
        return;
    InspectView *sheet = openInspector(m_inspectTitle(*record), record->raw, m_inspectGoneText);
    followRow<InspectView>(sheet, table()->selectedRow(),
                           [](InspectView *inspect, const std::optional<Record> &current) {
                               if (current)
                                   inspect->setJson(prettyJSON(JSONValue::object(current->raw)));
                               else
                                   inspect->showGone();
                           });
}

template <typename Model>
template <typename Sheet>
void ListSection<Model>::followRow(Sheet *sheet, int row,
                                   std::function<void(Sheet *, const std::optional<Record> &)> follow)
{
    const std::optional<Record> record = m_rows->recordAt(row);
    if (!record)
        return;
    const int occurrence = m_rows->occurrenceAt(row);
    connect(this, &ListSectionCore::listChanged, sheet,
            [this, sheet, id = record->id, occurrence, follow = std::move(follow)] {
                follow(sheet, m_rows->recordAt(m_rows->rowOf(id, occurrence)));
            });
}

template <typename Model>
template <typename Area>
void ListSection<Model>::showList(Area *area, void (Area::*changed)(), QList<Record> (Area::*list)() const)
{
    if constexpr (requires { area->listPreparation(); })
        m_rows->prepareWith(area->listPreparation());
    m_rows->setRows((area->*list)());
    connect(area, changed, this, [this, area, list] {
        m_rows->setRows((area->*list)());
        updateActions();
        Q_EMIT listChanged();
    });
}

template <typename Model>
template <typename Operation>
QPushButton *
ListSection<Model>::addSelectionAction(const QString &name, const QString &text, const QString &symbol,
                                       Operation operation, std::function<bool(const Record &)> rule,
                                       std::function<std::optional<Confirmation>(const Record &)> ask)
{
    // Shared with a confirmation that may still be open.
    auto shared = std::make_shared<Operation>(std::move(operation));
    auto trigger = [this, shared, ask = std::move(ask)](QPushButton *button) {
        const std::optional<Record> record = selected();
        if (!record)
            return;
        const std::optional<Confirmation> question = ask ? ask(*record) : std::nullopt;
        if (!question)
            start(button, *shared, *record);
        else
            confirmThen(*question,
                        [this, button, shared, record = *record] { start(button, *shared, record); });
    };
    auto enabled = [this, rule = std::move(rule)] {
        const std::optional<Record> record = selected();
        return record && (!rule || rule(*record));
    };
    return addButton(name, text, symbol, std::move(trigger), std::move(enabled), true);
}

template <typename Model>
QList<typename ListSection<Model>::Record> ListSection<Model>::selectedRecords() const
{
    QList<Record> records;
    for (const int row : table()->selectedRows()) {
        if (std::optional<Record> record = m_rows->recordAt(row))
            records.append(std::move(*record));
    }
    return records;
}

template <typename Model>
template <typename Operation>
QPushButton *ListSection<Model>::addBulkSelectionAction(
    const QString &name, const QString &text, const QString &symbol, Operation operation,
    std::function<bool(const Record &)> rule,
    std::function<std::optional<Confirmation>(const QList<Record> &)> ask)
{
    table()->allowSeveralRows();
    // Shared with a confirmation that may still be open.
    auto shared = std::make_shared<Operation>(std::move(operation));
    auto fitting = [this, rule] {
        QList<Record> records = selectedRecords();
        if (rule)
            records.removeIf([&rule](const Record &record) { return !rule(record); });
        return records;
    };
    auto trigger = [this, shared, fitting, ask = std::move(ask)](QPushButton *button) {
        const QList<Record> records = fitting();
        if (records.isEmpty())
            return;
        const std::optional<Confirmation> question = ask ? ask(records) : std::nullopt;
        if (!question)
            start(button, *shared, records);
        else
            confirmThen(*question, [this, button, shared, records] { start(button, *shared, records); });
    };
    auto enabled = [this, rule = std::move(rule)] {
        const QList<Record> records = selectedRecords();
        return !records.isEmpty() && (!rule || std::any_of(records.begin(), records.end(), rule));
    };
    return addButton(name, text, symbol, std::move(trigger), std::move(enabled), true);
}

template <typename Model>
QPushButton *ListSection<Model>::addInspectAction(std::function<QString(const Record &)> title,
                                                  const QString &goneText)
{
    m_inspectTitle = std::move(title);
    m_inspectGoneText = goneText;
    connect(table(), &ResourceTable::rowActivated, this, [this] { showInspector(); });
    return addSelectionAction(QStringLiteral("inspect"), tr("Inspect"), QStringLiteral("info.circle"),
                              [this](const Record &) { showInspector(); });
}

} // namespace moorline
