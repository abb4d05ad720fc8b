#include "ui/widgets/ResourceTable.h"

#include "models/ResourceTableModel.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/TextCellDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace moorline {

namespace {

// A table whose selection leaves with its row. Qt's single-selection views otherwise select
// the next row when the selected one is removed, and the next press of a button would act
// on a row the user never chose. A row is opened by a double click or Return only: Qt's
// `activated` also fires on a single click where the desktop asks for single-click activation.
class SelectionKeepingTable : public QTableView {
  public:
    std::function<void(const QModelIndex &)> opened;

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QTableView::mouseDoubleClickEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && selectionModel()->isSelected(index))
            opened(index);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QModelIndex current = currentIndex();
        if (enter && event->modifiers() == Qt::NoModifier) {
            if (current.isValid() && selectionModel()->isSelected(current)) {
                opened(current);
                event->accept();
                return;
            }
        }
        QTableView::keyPressEvent(event);
    }
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end)
            selectionModel()->clear();
        QTableView::rowsAboutToBeRemoved(parent, start, end);
    }
};

} // namespace

ResourceTable::ResourceTable(ResourceTableModelCore *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(model);
    m_proxy->setSortRole(ResourceTableModelCore::SortRole);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("filterField"));
    m_filter->setPlaceholderText(tr("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    m_filter->installEventFilter(this);

    auto *view = new SelectionKeepingTable;
    view->opened = [this](const QModelIndex &index) {
        Q_EMIT rowActivated(m_proxy->mapToSource(index).row());
    };
    m_view = view;
    m_view->setModel(m_proxy);
    m_view->setItemDelegate(new TextCellDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab moves on to the next control; the arrow keys move between rows.
    m_view->setTabKeyNavigation(false);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 12);
    QHeaderView *header = m_view->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSortIndicator(-1, Qt::AscendingOrder); // the list's own order until a column is chosen
    m_view->setSortingEnabled(true);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResourceTable::selectionChanged);

    connect(model, &ResourceTableModelCore::outOfDateChanged, this, &ResourceTable::showOutOfDate);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    showOutOfDate();
}

bool ResourceTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
        m_filter->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResourceTable::showOutOfDate()
{
    // The rows' text takes the colour of disabled text; the rows stay selectable. An empty
    // palette gives the view the window's again.
    QPalette palette;
    if (m_model->isOutOfDate()) {
        palette = m_view->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
    m_view->setPalette(palette);
}

QList<int> ResourceTable::selectedRows() const
{
    QModelIndexList shown = m_view->selectionModel()->selectedRows();
    std::sort(shown.begin(), shown.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<int> rows;
    for (const QModelIndex &index : std::as_const(shown))
        rows.append(m_proxy->mapToSource(index).row());
    return rows;
}

int ResourceTable::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return -1;
    return m_proxy->mapToSource(rows.first()).row();
}

QString ResourceTable::selectedId() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : m_model->index(row, 0).data(ResourceTableModelCore::IdRole).toString();
}

void ResourceTable::selectId(const QString &id)
{
    const int row = m_model->rowOf(id);
    if (row < 0) {
        m_view->clearSelection();
        return;
    }
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(row, 0));
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void ResourceTable::allowSeveralRows()
{
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ResourceTable::setColumnWidths(const QList<int> &widths)
{
    for (int column = 0; column < widths.size(); ++column)
        m_view->setColumnWidth(column, widths[column]);
}

} // namespace moorline
