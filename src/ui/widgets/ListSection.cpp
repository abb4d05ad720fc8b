#include "ui/widgets/ListSection.h"

#include "state/window/ListStatus.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/StaleListBanner.h"
#include "ui/widgets/ToolbarRow.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QEvent>
#include <QHeaderView>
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

// The list and what goes below it. What goes below gives way to the list's rows (see
// makeRoomForList), so it asks for no room of its own: the list's is the least this needs.
class ListArea : public QWidget {
  public:
    explicit ListArea(ResourceTable *table) : m_table(table) {}
    QSize minimumSizeHint() const override
    {
        const QMargins margins = layout()->contentsMargins();
        return {QWidget::minimumSizeHint().width(),
                m_table->minimumSizeHint().height() + margins.top() + margins.bottom()};
    }

  private:
    ResourceTable *m_table;
};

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
    m_list = new ListArea(m_table);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 6);
    m_listLayout->setSpacing(12);
    m_listLayout->addWidget(m_table, 1);
    m_below = new QWidget;
    m_below->hide(); // until something goes below the list
    auto *below = new QVBoxLayout(m_below);
    below->setContentsMargins(0, 0, 0, 0);
    below->setSpacing(12);
    m_listLayout->addWidget(m_below);
    m_list->installEventFilter(this);
    // The header and a few rows, whatever the console panel asks for.
    QTableView *view = m_table->view();
    view->setMinimumHeight(view->horizontalHeader()->sizeHint().height() + 2 * view->frameWidth() +
                           rowsAlwaysShown * view->verticalHeader()->defaultSectionSize());
    m_splitter = new ConsoleSplitter(m_list, new ConsolePanel(console));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    m_layout->addLayout(m_toolbar);
    m_layout->addWidget(m_splitter, 1);
}

void ListSectionCore::startToolbarRow()
{
    m_rows.append(new ToolbarRow);
    m_toolbar->addWidget(m_rows.last());
    // Rows of buttons stacked are set closer together, between and within them.
    if (m_rows.size() > 1) {
        m_toolbar->setSpacing(8);
        for (ToolbarRow *row : std::as_const(m_rows))
            row->setSpacing(8);
    }
}

void ListSectionCore::addToolbarWidget(QWidget *widget)
{
    m_rows.last()->addWidget(widget);
}

void ListSectionCore::addBelowList(QWidget *widget)
{
    m_below->layout()->addWidget(widget);
    m_below->show();
    makeRoomForList();
}

bool ListSectionCore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        makeRoomForList();
    return QWidget::eventFilter(watched, event);
}

void ListSectionCore::makeRoomForList()
{
    if (m_below->layout()->isEmpty() || !m_list->testAttribute(Qt::WA_Resized))
        return;
    const QMargins margins = m_listLayout->contentsMargins();
    const int room = m_list->height() - margins.top() - margins.bottom();
    const int wanted =
        m_table->minimumSizeHint().height() + m_listLayout->spacing() + m_below->sizeHint().height();
    m_below->setVisible(room >= wanted);
}

bool ListSectionCore::event(QEvent *event)
{
    // Once the view has added everything, before the page is first shown.
    if (event->type() == QEvent::Polish)
        orderFocus();
    return QWidget::event(event);
}

void ListSectionCore::orderFocus()
{
    QList<QWidget *> toolbar, rest, console;
    for (QWidget *widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (!isAncestorOf(widget) || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        QWidget *ancestor = widget->parentWidget();
        while (ancestor != this && !qobject_cast<ToolbarRow *>(ancestor) && ancestor != m_splitter->panel())
            ancestor = ancestor->parentWidget();
        (qobject_cast<ToolbarRow *>(ancestor) ? toolbar : ancestor == this ? rest : console).append(widget);
    }
    const QList<QWidget *> order = toolbar + rest + console;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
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

void ListSectionCore::fitToWindow(QWidget *sheet) const
{
    const QSize fitted = sheet->size().boundedTo(window()->size()).expandedTo(sheet->minimumSize());
    if (fitted != sheet->size())
        sheet->resize(fitted);
}

void ListSectionCore::confirmThen(const Confirmation &confirmation, std::function<void()> confirmed)
{
    ConfirmationSheet *sheet = openSheet(m_confirmationSheet, confirmation);
    connect(sheet, &QDialog::accepted, this, std::move(confirmed));
}

} // namespace moorline
