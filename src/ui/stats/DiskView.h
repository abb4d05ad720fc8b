#pragma once

#include "ui/stats/ReclaimSpaceSheet.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace moorline {

class ContainerViewModel;

// The Disk tab: what the container system keeps on disk per kind (total, in use, size and what
// could be reclaimed), read again whenever the tab is shown, and "Reclaim Space…", which lists
// exactly what would go before anything runs.
class DiskView : public QWidget {
    Q_OBJECT
  public:
    explicit DiskView(ContainerViewModel *model, QWidget *parent = nullptr);

    QTableWidget *usageTable() const { return m_table; }
    ReclaimSpaceSheet *reclaimSheet() const { return m_sheet; }
    // Opens the sheet over the lists as they are now.
    void showReclaimSheet();

    // The rows of the table: kind, total, in use, size, reclaimable.
    static QList<QStringList> usageRows(const QList<DiskUsageKind> &usage);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildToolbar();
    void showUsage();
    void updateButtons();

    ContainerViewModel *m_model;
    QTableWidget *m_table;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_reclaim = nullptr;
    QPointer<ReclaimSpaceSheet> m_sheet;
};

} // namespace moorline
