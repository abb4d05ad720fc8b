#include "ui/stats/DiskView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString countText(const std::optional<qint64> &count)
{
    return count ? QString::number(*count) : u"\u2014"_s;
}

QString bytesText(const std::optional<quint64> &bytes)
{
    return bytes ? formatByteSize(double(*bytes)) : u"\u2014"_s;
}

} // namespace

DiskView::DiskView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(buildToolbar());
    m_table = new QTableWidget(0, 5);
    m_table->setObjectName(u"diskUsage"_s);
    m_table->setHorizontalHeaderLabels(
        {tr("Kind"), tr("Total"), tr("In Use"), tr("Size"), tr("Reclaimable")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 5; ++column)
        m_table->setColumnWidth(column, 140);
    contentLayout->addWidget(m_table, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new ConsoleSplitter(content, new ConsolePanel(&model->console())));

    DiskArea *disk = &model->diskArea();
    connect(disk, &DiskArea::diskUsageChanged, this, &DiskView::showUsage);
    connect(disk, &DiskArea::isReclaimingChanged, this, &DiskView::updateButtons);
    showUsage();
    updateButtons();
}

QWidget *DiskView::buildToolbar()
{
    auto *toolbar = new QWidget;
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    DiskArea *disk = &m_model->diskArea();
    m_refresh = symbolButton(tr("Refresh"), u"arrow.clockwise"_s);
    m_refresh->setObjectName(u"refresh"_s);
    connect(m_refresh, &QPushButton::clicked, this, [this, disk] {
        runFromButton(m_refresh, disk->refreshDiskUsageAndLists(ReloadRecording::Shown),
                      [this] { updateButtons(); });
    });
    m_reclaim = symbolButton(tr("Reclaim Space…"), u"trash"_s);
    m_reclaim->setObjectName(u"reclaim"_s);
    connect(m_reclaim, &QPushButton::clicked, this, &DiskView::showReclaimSheet);
    row->addWidget(m_refresh);
    row->addWidget(m_reclaim);
    row->addStretch(1);
    return toolbar;
}

void DiskView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->diskArea().refreshDiskUsage(ReloadRecording::Silent);
}

QList<QStringList> DiskView::usageRows(const QList<DiskUsageKind> &usage)
{
    QList<QStringList> rows;
    for (const DiskUsageKind &kind : usage) {
        QString reclaimable = bytesText(kind.reclaimableBytes);
        if (kind.reclaimableBytes && kind.sizeInBytes && *kind.sizeInBytes > 0)
            reclaimable += u" (%1 %)"_s.arg(
                qRound64(double(*kind.reclaimableBytes) * 100.0 / double(*kind.sizeInBytes)));
        rows.append({kind.title(), countText(kind.total), countText(kind.active), bytesText(kind.sizeInBytes),
                     reclaimable});
    }
    return rows;
}

void DiskView::showUsage()
{
    const QList<QStringList> rows = usageRows(m_model->diskArea().diskUsage());
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows[row].size(); ++column) {
            auto *item = new QTableWidgetItem(rows[row][column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
    }
}

void DiskView::updateButtons()
{
    const bool reclaiming = m_model->diskArea().isReclaiming();
    setActionEnabled(m_reclaim, !reclaiming);
}

void DiskView::showReclaimSheet()
{
    runFromButton(m_reclaim, openReclaimSheet(), [this] { updateButtons(); });
}

QCoro::Task<> DiskView::openReclaimSheet()
{
    QPointer<DiskView> self(this);
    DiskArea *disk = &m_model->diskArea();
    const std::optional<ReclaimOffer> offer = co_await disk->prepareReclaim();
    if (!self || !offer)
        co_return;
    const ReclaimPlan plan = offer->plan;
    m_sheet = new ReclaimSpaceSheet(reclaimGroups(plan, disk->diskUsage(), offer->images), this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::accepted, this, [this, disk, plan] {
        const ReclaimChoice choice = m_sheet->choice();
        runFromButton(m_reclaim, disk->reclaimSpace(choice, plan), [this] { updateButtons(); });
    });
    m_sheet->open();
}

} // namespace moorline
