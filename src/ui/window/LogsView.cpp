#include "ui/window/LogsView.h"

#include "models/ResourceTableModels.h"
#include "platform/PlatformActions.h"
#include "state/window/CommandConsole.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace moorline {

LogsView::LogsView(CommandConsole *console, PlatformActions *platform, QWidget *parent)
    : QWidget(parent), m_console(console), m_platform(platform)
{
    m_rows = new LogEntriesTableModel(this);
    m_table = new ResourceTable(m_rows);
    m_table->view()->setMinimumHeight(240);
    m_table->setColumnWidths({110, 130});
    buildRowMenu();

    QPushButton *clear = symbolButton(tr("Clear Logs"), QStringLiteral("trash"));
    clear->setObjectName(QStringLiteral("clearLogs"));
    connect(clear, &QPushButton::clicked, console, &CommandConsole::clearLogs);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(buildDetail());

    connect(console, &CommandConsole::logEntriesChanged, this, [this] {
        QScrollBar *bar = m_table->view()->verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        m_rows->setEntries(m_console->logEntries());
        // New entries show at the end; follow them while the reader is there.
        if (atEnd)
            m_table->view()->scrollToBottom();
        updateDetail();
    });
    connect(m_table, &ResourceTable::selectionChanged, this, &LogsView::updateDetail);
    m_rows->setEntries(console->logEntries());
    updateDetail();
}

// The selected entry's output, then its standard error.
QWidget *LogsView::buildDetail()
{
    m_detail = new RoundedPanel;
    m_detail->setObjectName(QStringLiteral("logDetail"));
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(12, 12, 12, 12);
    detail->setSpacing(8);
    m_output = new ScrollingText(200);
    m_output->setObjectName(QStringLiteral("logOutput"));
    m_errorHeading = headlineLabel(tr("Error"));
    m_errorHeading->setObjectName(QStringLiteral("logErrorHeading"));
    m_error = new ScrollingText(200);
    m_error->setObjectName(QStringLiteral("logError"));
    detail->addWidget(headlineLabel(tr("Output")));
    detail->addWidget(m_output);
    detail->addWidget(m_errorHeading);
    detail->addWidget(m_error);
    return m_detail;
}

void LogsView::buildRowMenu()
{
    m_rowMenu = new QMenu(this);
    QAction *copy = m_rowMenu->addAction(tr("Copy Command"));
    copy->setObjectName(QStringLiteral("copyCommand"));
    connect(copy, &QAction::triggered, this, [this] {
        const std::optional<LogEntryRow> row = m_rows->recordAt(m_table->selectedRow());
        if (row && m_platform)
            m_platform->copyToClipboard(row->entry.command);
    });
    QTableView *view = m_table->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &position) {
        if (m_rows->recordAt(m_table->selectedRow()))
            m_rowMenu->exec(view->viewport()->mapToGlobal(position));
    });
}

void LogsView::updateDetail()
{
    const std::optional<LogEntryRow> row = m_rows->recordAt(m_table->selectedRow());
    m_detail->setVisible(row.has_value());
    if (!row)
        return;
    m_output->setText(row->entry.output.isEmpty() ? QStringLiteral("-") : row->entry.output);
    const bool hasError = !row->entry.error.isEmpty();
    m_errorHeading->setVisible(hasError);
    m_error->setVisible(hasError);
    // What a run that worked printed there is progress and notes: no error.
    const bool failed = !row->entry.status.succeeded();
    m_errorHeading->setText(failed ? tr("Error") : tr("Messages"));
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::Text, failed ? errorColor() : m_output->palette().color(QPalette::Text));
    m_error->setPalette(palette);
    m_error->setText(row->entry.error);
}

} // namespace moorline
