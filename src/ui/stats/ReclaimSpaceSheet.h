#pragma once

#include "records/ListRecords.h"
#include "state/stats/DiskArea.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace moorline {

// One kind of what "Reclaim Space" removes, as the sheet lists it.
struct ReclaimGroup {
    enum Kind { StoppedContainers, UntaggedImages, UnusedTaggedImages, UnusedVolumes, UnusedNetworks };
    Kind kind;
    QString title;   // "Stopped containers"
    QString command; // what removes them: "container delete …"
    QStringList names;
    QString sizeText; // what it frees, where known ("—" otherwise)
    bool checked;     // only what nothing can miss: untagged images, unused networks
};

// The groups of a plan with something in them, each with the size it
// frees: the disk usage's reclaimable bytes for containers and volumes, the listed images' sizes.
QList<ReclaimGroup> reclaimGroups(const ReclaimPlan &plan, const QList<DiskUsageKind> &usage,
                                  const QList<ImageListItem> &images);

// Lists exactly what would go, a check box per kind with its names and size below it. Cancel
// is the default button; "Reclaim Space" (accept) is enabled while a kind is checked.
class ReclaimSpaceSheet : public QDialog {
    Q_OBJECT
  public:
    ReclaimSpaceSheet(const QList<ReclaimGroup> &groups, QWidget *parent = nullptr);

    // The kinds left checked.
    ReclaimChoice choice() const;
    QTreeWidget *groupList() const { return m_list; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The top item of a kind; none when the plan has nothing of it.
    QTreeWidgetItem *groupItem(ReclaimGroup::Kind kind) const;

  private:
    void updateConfirm();

    QTreeWidget *m_list;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

} // namespace moorline
