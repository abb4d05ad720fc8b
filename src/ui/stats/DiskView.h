#pragma once

#include "ui/stats/ReclaimSpaceSheet.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class QPushButton;
class QTableWidget;

namespace moorline {

class ContainerViewModel;

// The Disk tab: what the container system keeps on disk per kind (total, in use, size and what
// could be reclaimed), read again whenever the tab is shown, and "Reclaim Space…", which lists
// exactly what would go, from lists read for it, before anything runs.
class DiskView : public QWidget {
    Q_OBJECT
  public:
    explicit DiskView(ContainerViewModel *model, QWidget *parent = nullptr);

    QTableWidget *usageTable() const { return m_table; }
    ReclaimSpaceSheet *reclaimSheet() const { return m_sheet; }
    // Reads the lists again and opens the sheet over them (the button stays disabled while
    // they are read); no sheet when a list could not be read, which the console says.
    void showReclaimSheet();

    // The rows of the table: kind, total, in use, size, reclaimable.
    static QList<QStringList> usageRows(const QList<DiskUsageKind> &usage);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildToolbar();
    QCoro::Task<> openReclaimSheet();
    void showUsage();
    void updateButtons();

    ContainerViewModel *m_model;
    QTableWidget *m_table;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_reclaim = nullptr;
    QPointer<ReclaimSpaceSheet> m_sheet;
};

} // namespace moorline
