#include "ui/widgets/ListSection.h"

#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace moorline {

ListSectionCore::ListSectionCore(ResourceTableModelCore *model, CommandConsole *console, QWidget *parent)
    : QWidget(parent)
{
    m_table = new ResourceTable(model);
    m_menu = new QMenu(this);
    m_table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->view(), &QWidget::customContextMenuRequested, this, &ListSectionCore::showContextMenu);
    connect(m_table, &ResourceTable::selectionChanged, this, &ListSectionCore::updateActions);

    // The rows take the page's spacing; see startToolbarRow.
    m_toolbar = new QVBoxLayout;
    startToolbarRow();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    m_layout->addLayout(m_toolbar);
    m_layout->addWidget(m_table, 1);
    m_layout->addWidget(new ConsolePanel(console));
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
    // Before the console panel.
    m_layout->insertWidget(m_layout->count() - 1, widget);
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
    name->setObjectName(QStringLiteral("newName"));
    name->setPlaceholderText(placeholder);
    name->setFixedWidth(260);
    addToolbarWidget(name);
    addAction(
        QStringLiteral("create"), tr("Create"), QStringLiteral("plus.circle"),
        [name, create = std::move(create)]() -> std::optional<QCoro::Task<>> {
            const QString text = name->text().trimmed();
            if (text.isEmpty())
                return std::nullopt;
            return create(text);
        },
        std::move(rule));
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
    m_actions.append(Action{button, entry, std::move(rule)});
    updateActions();
    return button;
}

void ListSectionCore::updateActions()
{
    for (const Action &action : std::as_const(m_actions)) {
        setActionEnabled(action.button, !action.rule || action.rule());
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
    if (m_table->selectedRow() < 0 || m_menu->isEmpty())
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
