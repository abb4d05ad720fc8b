#include "ui/widgets/ListSection.h"

#include "state/window/ListStatus.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/StaleListBanner.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// What works while the container system is stopped: a reload (how a list learns that the
// system is back), a record's JSON and the files on this machine.
bool needsService(const QString &actionName)
{
    static const QSet<QString> withoutService{u"refresh"_s, u"inspect"_s, u"openFolder"_s,
                                              u"openBindMounts"_s, u"reveal"_s};
    return !withoutService.contains(actionName);
}

// Runs a create, then empties the name field when a row of that name has appeared that was
// not there before, unless the user has typed another name meanwhile.
QCoro::Task<> createThenClear(QCoro::Task<> create, QPointer<QLineEdit> field,
                              QPointer<ResourceTableModelCore> rows, QString name, bool existed)
{
    co_await create;
    if (field && rows && !existed && rows->rowOf(name) >= 0 && field->text().trimmed() == name)
        field->clear();
}

} // namespace

ListSectionCore::ListSectionCore(ResourceTableModelCore *model, CommandConsole *console, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    m_table = new ResourceTable(model);
    m_menu = new QMenu(this);
    m_table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->view(), &QWidget::customContextMenuRequested, this, &ListSectionCore::showContextMenu);
    connect(m_table, &ResourceTable::selectionChanged, this, &ListSectionCore::updateActions);

    // The rows take the page's spacing; see startToolbarRow.
    m_toolbar = new QVBoxLayout;
    startToolbarRow();
    // The list and what goes below it, above the console's handle.
    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 6);
    m_listLayout->setSpacing(12);
    m_listLayout->addWidget(m_table, 1);
    m_splitter = new ConsoleSplitter(list, new ConsolePanel(console));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    m_layout->addLayout(m_toolbar);
    m_layout->addWidget(m_splitter, 1);
}

void ListSectionCore::startToolbarRow()
{
    // Rows of buttons stacked are set closer together, between and within them.
    if (m_row)
        m_toolbar->setSpacing(8);
    m_row = new QHBoxLayout;
    m_row->addStretch(1);
    m_toolbar->addLayout(m_row);
}

void ListSectionCore::addToolbarWidget(QWidget *widget)
{
    // Before the row's closing space.
    m_row->insertWidget(m_row->count() - 1, widget);
}

void ListSectionCore::addBelowList(QWidget *widget)
{
    m_listLayout->addWidget(widget);
}

void ListSectionCore::showListStatus(ListStatus *status, const QString &message)
{
    m_status = status;
    m_banner = new StaleListBanner(message);
    m_layout->insertWidget(m_layout->indexOf(m_splitter), m_banner);
    connect(m_banner, &StaleListBanner::startRequested, this, &ListSectionCore::startServiceRequested);
    connect(status, &ListStatus::isOutOfDateChanged, this, &ListSectionCore::applyListStatus);
    applyListStatus();
}

void ListSectionCore::applyListStatus()
{
    const bool outOfDate = m_status && m_status->isOutOfDate();
    m_banner->setVisible(outOfDate);
    m_model->setOutOfDate(outOfDate);
    updateActions();
}

void ListSectionCore::addAboveList(QWidget *widget)
{
    // Before the list.
    m_layout->insertWidget(m_layout->indexOf(m_table), widget);
}

QLineEdit *ListSectionCore::addCreateAction(const QString &placeholder,
                                            std::function<QCoro::Task<>(QString)> create,
                                            std::function<bool()> rule)
{
    auto *name = new QLineEdit;
    name->setObjectName(u"newName"_s);
    name->setPlaceholderText(placeholder);
    name->setFixedWidth(260);
    addToolbarWidget(name);
    QPointer<ResourceTableModelCore> rows(m_model);
    QPushButton *button = addAction(
        u"create"_s, tr("Create"), u"plus.circle"_s,
        [name, rows, create = std::move(create)]() -> std::optional<QCoro::Task<>> {
            const QString text = name->text().trimmed();
            if (text.isEmpty())
                return std::nullopt;
            const bool existed = rows && rows->rowOf(text) >= 0;
            return createThenClear(create(text), name, rows, text, existed);
        },
        std::move(rule));
    // A disabled button ignores the click, as it ignores the mouse.
    connect(name, &QLineEdit::returnPressed, button, &QPushButton::click);
    return name;
}

QPushButton *ListSectionCore::addButton(const QString &name, const QString &text, const QString &symbol,
                                        std::function<void(QPushButton *)> trigger,
                                        std::function<bool()> rule, bool inMenu)
{
    QPushButton *button = symbolButton(text, symbol);
    button->setObjectName(name);
    addToolbarWidget(button);
    connect(button, &QPushButton::clicked, this, [button, trigger = std::move(trigger)] { trigger(button); });
    QAction *entry = nullptr;
    if (inMenu) {
        entry = m_menu->addAction(button->icon(), text);
        entry->setObjectName(name);
        connect(entry, &QAction::triggered, button, &QPushButton::click);
    }
    m_actions.append(Action{button, entry, std::move(rule), needsService(name)});
    updateActions();
    return button;
}

void ListSectionCore::updateActions()
{
    const bool serviceAway = m_model->isOutOfDate();
    for (const Action &action : std::as_const(m_actions)) {
        const bool possible = !(serviceAway && action.needsService);
        setActionEnabled(action.button, possible && (!action.rule || action.rule()));
        if (action.entry)
            action.entry->setEnabled(action.button->isEnabled());
    }
}

void ListSectionCore::runOperation(QPushButton *button, QCoro::Task<> operation)
{
    runFromButton(button, std::move(operation), [section = QPointer<ListSectionCore>(this)] {
        if (section)
            section->updateActions();
    });
    // The entry is disabled with its button while the operation runs.
    updateActions();
}

void ListSectionCore::showContextMenu(const QPoint &position)
{
    if (m_table->selectedRows().isEmpty() || m_menu->isEmpty())
        return;
    m_menu->exec(m_table->view()->viewport()->mapToGlobal(position));
}

InspectView *ListSectionCore::openInspector(const QString &title, const JSONObject &raw,
                                            const QString &goneText)
{
    return openSheet(m_inspectSheet, title, prettyJSON(JSONValue::object(raw)), goneText);
}

void ListSectionCore::confirmThen(const Confirmation &confirmation, std::function<void()> confirmed)
{
    ConfirmationSheet *sheet = openSheet(m_confirmationSheet, confirmation);
    connect(sheet, &QDialog::accepted, this, std::move(confirmed));
}

} // namespace moorline
