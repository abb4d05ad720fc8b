#include "ui/images/ImagesView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/images/PullProgress.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/TextCellDelegate.h"
#include "ui/widgets/Widgets.h"

#include <QTableView>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Draws a column's text in the caption font.
class CaptionDelegate : public TextCellDelegate {
  public:
    using TextCellDelegate::TextCellDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        TextCellDelegate::initStyleOption(option, index);
        option->font = monospaceCaptionFont();
    }
};

} // namespace

ImagesView::ImagesView(ContainerViewModel *model, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    ImagesArea *images = &model->imageArea();
    showList(images, &ImagesArea::imagesChanged, &ImagesArea::images);
    showListStatus(&images->listStatus(),
                   tr("The container system is stopped. Start it to see current images."));
    table()->setColumnWidths({420, 110});
    table()->view()->setItemDelegateForColumn(ImagesTableModel::DigestColumn,
                                              new CaptionDelegate(table()->view()));

    addRefreshAction([images] { return images->refreshImages(ReloadRecording::Shown); });
    addAction(u"pull"_s, tr("Pull\u2026"), u"arrow.down.circle"_s, [this, images] {
        if (m_pullSheet)
            m_pullSheet->raise();
        else
            openSheet(m_pullSheet, images);
    });
    addAction(u"build"_s, tr("Build\u2026"), u"wrench.and.screwdriver"_s, [this] { showBuildSheet(); });
    addAction(u"buildHistory"_s, tr("Build History\u2026"), u"list.bullet.rectangle"_s, [this] {
        if (m_historySheet)
            m_historySheet->raise();
        else
            openSheet(m_historySheet, m_model);
    });
    // Every selected image; one a container uses is refused with a message (nothing runs for it).
    addBulkSelectionAction(
        u"delete"_s, tr("Delete"), u"trash"_s,
        [images](const QList<ImageListItem> &selection) { return images->deleteImages(selection); });
    addSelectionAction(u"run"_s, tr("Run"), u"play.circle"_s,
                       [this](const ImageListItem &image) { showRunSheet(image.reference); });
    addSelectionAction(u"updateImage"_s, tr("Update Image"), u"arrow.triangle.2.circlepath"_s,
                       [images](const ImageListItem &image) { return images->updateImage(image); });
    addInspectAction([](const ImageListItem &image) { return tr("Image %1").arg(image.reference); },
                     tr("This image no longer exists."));
    addBelowList(new PullProgress(images));
}

void ImagesView::showRunSheet(const QString &reference)
{
    openSheet(m_runSheet, m_model, reference);
}

// One build sheet at a time; opened again it shows the build that runs or ran.
void ImagesView::showBuildSheet(const std::optional<BuildRequest> &request)
{
    if (!m_buildSheet) {
        BuildSheet *sheet = openSheet(m_buildSheet, &m_model->buildArea());
        connect(sheet, &BuildSheet::runRequested, this, [this](const QString &reference) {
            if (m_buildSheet)
                m_buildSheet->close();
            showRunSheet(reference);
        });
    }
    m_buildSheet->raise();
    if (request && !m_model->buildArea().isBuilding())
        m_buildSheet->showRequest(*request);
}

void ImagesView::showBuildSheetForFolder(const QString &folder)
{
    const bool open = m_buildSheet;
    showBuildSheet();
    if (!open) {
        BuildRequest request;
        request.contextFolder = folder;
        m_buildSheet->showRequest(request);
    } else if (!m_model->buildArea().isBuilding()) {
        m_buildSheet->takeFolder(folder);
    }
}

} // namespace moorline
