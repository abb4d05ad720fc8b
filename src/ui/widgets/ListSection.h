#pragma once

#include "models/ResourceTableModel.h"
#include "ui/widgets/InspectView.h"
#include "ui/widgets/ResourceTable.h"
#include "json/JSONValue.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace moorline {

class CommandConsole;
class ConsoleSplitter;
class ListStatus;
class StaleListBanner;

// The page of a tab that lists one resource kind: a toolbar of one or more rows, the list
// with its filter field, and the console panel below a handle (a ConsoleSplitter). An action
// on the selected row is a toolbar button and an entry of the row's context menu at once,
// both enabled while there is a selection (and the action's own rule holds). While the list
// is out of date (the container system is stopped), a banner above it says so and offers the
// start, the rows are greyed and only the actions that need no service stay enabled:
// "refresh", "inspect", "openFolder", "openBindMounts" and "reveal". This part knows no
// record type; `ListSection<Model>` below adds it.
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

    // Applies every action's enabled rule again. A button whose operation is still running
    // stays disabled, and so does its menu entry.
    void updateActions();

  Q_SIGNALS:
    // The banner's "Start Container System" was pressed.
    void startServiceRequested();

  protected:
    ListSectionCore(ResourceTableModelCore *model, CommandConsole *console, QWidget *parent);

    // Puts a widget into the toolbar row being filled, after what is there.
    void addToolbarWidget(QWidget *widget);
    // Later actions go into a new toolbar row below the others.
    void startToolbarRow();
    // Puts a widget between the list and the console panel.
    void addBelowList(QWidget *widget);
    // Follows the list's status: while it is out of date, the banner shows `message`.
    void showListStatus(ListStatus *status, const QString &message);

    // A button that needs no selection, enabled while `rule` holds (always without one).
    // Pressing it calls `operation` (see `start`).
    template <typename Operation>
    QPushButton *addAction(const QString &name, const QString &text, const QString &symbol,
                           Operation operation, std::function<bool()> rule = {});
    // "Refresh", named "refresh" (Ctrl+R presses it), reloading the list with `operation`.
    template <typename Operation> QPushButton *addRefreshAction(Operation operation);
    // A name field and "Create", which runs `create` with the name trimmed (a blank name
    // creates nothing); Return in the field presses "Create". The field is emptied once a row
    // of that name has appeared, and keeps its text when none does.
    QLineEdit *addCreateAction(const QString &placeholder, std::function<QCoro::Task<>(QString)> create);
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
    void openInspector(const QString &title, const JSONObject &raw);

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

    ResourceTableModelCore *m_model;
    ResourceTable *m_table;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_listLayout;
    ConsoleSplitter *m_splitter;
    StaleListBanner *m_banner = nullptr;
    QPointer<ListStatus> m_status;
    QVBoxLayout *m_toolbar;
    QHBoxLayout *m_row = nullptr;
    QMenu *m_menu;
    QList<Action> m_actions;
    QPointer<InspectView> m_inspectSheet;
};

// The tab page over a table model, `Model` (a ResourceTableModel), and its records.
template <typename Model> class ListSection : public ListSectionCore {
  public:
    using Record = typename decltype(std::declval<const Model &>().recordAt(0))::value_type;

    Model *rows() const { return m_rows; }
    // The record of the selected row; none without a selection.
    std::optional<Record> selected() const { return m_rows->recordAt(table()->selectedRow()); }
    // Opens the inspect sheet of the selected row (see `addInspectAction`).
    void showInspector();

  protected:
    explicit ListSection(CommandConsole *console, QWidget *parent = nullptr);

    // Shows the area's list and follows its changes; the rules are applied again after each.
    template <typename Area>
    void showList(Area *area, void (Area::*changed)(), QList<Record> (Area::*list)() const);
    // An action on the selected row: pressing it calls `operation` with the row's record
    // (see `start`). Enabled while a row is selected and `rule`, if given, holds for it.
    template <typename Operation>
    QPushButton *addSelectionAction(const QString &name, const QString &text, const QString &symbol,
                                    Operation operation, std::function<bool(const Record &)> rule = {});
    // "Inspect": a sheet with the selected row's JSON under `title`. A double click or
    // Return on a row opens it too.
    QPushButton *addInspectAction(std::function<QString(const Record &)> title);

  private:
    ListSection(Model *rows, CommandConsole *console, QWidget *parent);

    Model *m_rows;
    std::function<QString(const Record &)> m_inspectTitle;
};

template <typename Operation>
QPushButton *ListSectionCore::addAction(const QString &name, const QString &text, const QString &symbol,
                                        Operation operation, std::function<bool()> rule)
{
    auto trigger = [this, operation = std::move(operation)](QPushButton *button) mutable {
        start(button, operation);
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
    if (record && m_inspectTitle)
        openInspector(m_inspectTitle(*record), record->raw);
}

template <typename Model>
template <typename Area>
void ListSection<Model>::showList(Area *area, void (Area::*changed)(), QList<Record> (Area::*list)() const)
{
    m_rows->setRows((area->*list)());
    connect(area, changed, this, [this, area, list] {
        m_rows->setRows((area->*list)());
        updateActions();
    });
}

template <typename Model>
template <typename Operation>
QPushButton *ListSection<Model>::addSelectionAction(const QString &name, const QString &text,
                                                    const QString &symbol, Operation operation,
                                                    std::function<bool(const Record &)> rule)
{
    auto trigger = [this, operation = std::move(operation)](QPushButton *button) mutable {
        if (const std::optional<Record> record = selected())
            start(button, operation, *record);
    };
    auto enabled = [this, rule = std::move(rule)] {
        const std::optional<Record> record = selected();
        return record && (!rule || rule(*record));
    };
    return addButton(name, text, symbol, std::move(trigger), std::move(enabled), true);
}

template <typename Model>
QPushButton *ListSection<Model>::addInspectAction(std::function<QString(const Record &)> title)
{
    m_inspectTitle = std::move(title);
    connect(table(), &ResourceTable::rowActivated, this, [this] { showInspector(); });
    return addSelectionAction(QStringLiteral("inspect"), tr("Inspect"), QStringLiteral("info.circle"),
                              [this](const Record &) { showInspector(); });
}

} // namespace moorline
