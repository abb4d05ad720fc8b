#include "ui/stats/ReclaimSpaceSheet.h"

#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr int kindRole = Qt::UserRole;

QString reclaimableText(const QList<DiskUsageKind> &usage, const QString &key)
{
    for (const DiskUsageKind &kind : usage) {
        if (kind.key == key && kind.reclaimableBytes)
            return formatByteSize(double(*kind.reclaimableBytes));
    }
    return u"\u2014"_s;
}

QString imagesSizeText(const QList<ImageListItem> &images, const QStringList &references)
{
    double total = 0;
    for (const ImageListItem &image : images) {
        const double bytes = references.contains(image.reference) ? byteCountOfText(image.size) : 0;
        if (bytes < 0)
            return u"\u2014"_s;
        total += bytes;
    }
    return formatByteSize(total);
}

} // namespace

QList<ReclaimGroup> reclaimGroups(const ReclaimPlan &plan, const QList<DiskUsageKind> &usage,
                                  const QList<ImageListItem> &images)
{
    const QString none = u"\u2014"_s;
    const QList<ReclaimGroup> all{
        {ReclaimGroup::StoppedContainers, ReclaimSpaceSheet::tr("Stopped containers"),
         u"container delete …"_s, plan.stoppedContainers, reclaimableText(usage, u"containers"_s), false},
        {ReclaimGroup::UntaggedImages, ReclaimSpaceSheet::tr("Untagged images"),
         u"container image delete …"_s, plan.untaggedImages, imagesSizeText(images, plan.untaggedImages),
         true},
        {ReclaimGroup::UnusedTaggedImages, ReclaimSpaceSheet::tr("Unused images (can be pulled again)"),
         u"container image delete …"_s, plan.unusedTaggedImages,
         imagesSizeText(images, plan.unusedTaggedImages), false},
        {ReclaimGroup::UnusedVolumes, ReclaimSpaceSheet::tr("Unused volumes (their data goes with them)"),
         u"container volume delete …"_s, plan.unusedVolumes, reclaimableText(usage, u"volumes"_s), false},
        {ReclaimGroup::UnusedNetworks, ReclaimSpaceSheet::tr("Unused networks"),
         u"container network delete …"_s, plan.unusedNetworks, none, true},
    };
    QList<ReclaimGroup> groups;
    for (const ReclaimGroup &group : all) {
        if (!group.names.isEmpty())
            groups.append(group);
    }
    return groups;
}

ReclaimSpaceSheet::ReclaimSpaceSheet(const QList<ReclaimGroup> &groups, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Reclaim Space"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(
        headlineLabel(groups.isEmpty() ? tr("Nothing to reclaim") : tr("Remove what nothing uses?")));
    auto *consequence = new QLabel(
        groups.isEmpty() ? tr("Every container, image, volume and network is in use.")
                         : tr("The checked kinds are deleted by name, exactly the items listed; "
                              "anything started or taken into use since is kept. Stopped "
                              "containers, unused images and volumes stay unless you check them."));
    consequence->setWordWrap(true);
    layout->addWidget(consequence);

    m_list = new QTreeWidget;
    m_list->setObjectName(u"reclaimList"_s);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("What goes"), tr("Frees")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const ReclaimGroup &group : groups) {
        auto *item = new QTreeWidgetItem(
            m_list, {u"%1 (%2)"_s.arg(group.title).arg(group.names.size()), group.sizeText});
        item->setData(0, kindRole, int(group.kind));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, group.checked ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, group.command);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        for (const QString &name : group.names) {
            auto *child = new QTreeWidgetItem(item, {name});
            child->setFlags(Qt::ItemIsEnabled);
            child->setToolTip(0, name);
        }
        item->setExpanded(true);
    }
    layout->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    m_cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setDefault(true);
    m_confirm = symbolButton(tr("Reclaim Space"), u"trash"_s);
    m_confirm->setObjectName(u"confirm"_s);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemChanged, this, &ReclaimSpaceSheet::updateConfirm);
    m_cancel->setFocus();
    updateConfirm();
}

QTreeWidgetItem *ReclaimSpaceSheet::groupItem(ReclaimGroup::Kind kind) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->data(0, kindRole).toInt() == int(kind))
            return m_list->topLevelItem(i);
    }
    return nullptr;
}

ReclaimChoice ReclaimSpaceSheet::choice() const
{
    const auto checked = [this](ReclaimGroup::Kind kind) {
        const QTreeWidgetItem *item = groupItem(kind);
        return item && item->checkState(0) == Qt::Checked;
    };
    return ReclaimChoice{checked(ReclaimGroup::StoppedContainers), checked(ReclaimGroup::UntaggedImages),
                         checked(ReclaimGroup::UnusedTaggedImages), checked(ReclaimGroup::UnusedVolumes),
                         checked(ReclaimGroup::UnusedNetworks)};
}

void ReclaimSpaceSheet::updateConfirm()
{
    const ReclaimChoice chosen = choice();
    m_confirm->setEnabled(chosen.stoppedContainers || chosen.untaggedImages || chosen.unusedTaggedImages ||
                          chosen.unusedVolumes || chosen.unusedNetworks);
}

} // namespace moorline
