#include "ui/images/ImagesView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ListSection.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Draws a column's text in the caption font.
class CaptionDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = monospaceCaptionFont();
    }
};

} // namespace

ImagesView::ImagesView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    ImagesArea *images = &model->imageArea();
    m_rows = new ImagesTableModel(this);
    m_rows->setRows(images->images());
    connect(images, &ImagesArea::imagesChanged, this, [this, images] { m_rows->setRows(images->images()); });

    m_section = new ListSection(m_rows, &model->console(),
                                [images] { return images->refreshImages(ReloadRecording::Shown); });
    ResourceTable *table = m_section->table();
    table->setColumnWidths({420, 110});
    table->view()->setItemDelegateForColumn(ImagesTableModel::DigestColumn,
                                            new CaptionDelegate(table->view()));

    const auto add = [this](const QString &name, const QString &text, const QString &symbol) {
        QPushButton *button = symbolButton(text, symbol);
        button->setObjectName(name);
        m_section->addButton(button);
        m_selectionButtons.append(button);
        return button;
    };
    QPushButton *remove = add(u"delete"_s, tr("Delete"), u"trash"_s);
    QPushButton *run = add(u"run"_s, tr("Run"), u"play.circle"_s);
    QPushButton *update = add(u"updateImage"_s, tr("Update Image"), u"arrow.triangle.2.circlepath"_s);
    QPushButton *inspect = add(u"inspect"_s, tr("Inspect"), u"info.circle"_s);

    connect(remove, &QPushButton::clicked, this, &ImagesView::deleteSelected);
    connect(run, &QPushButton::clicked, this, &ImagesView::showRunSheet);
    connect(update, &QPushButton::clicked, this, [this, update, images] {
        if (const std::optional<ImageListItem> image = selectedImage())
            runFromButton(update, images->updateImage(*image), [this] { updateButtons(); });
    });
    connect(inspect, &QPushButton::clicked, this, &ImagesView::showInspector);
    connect(table, &ResourceTable::rowActivated, this, &ImagesView::showInspector);
    connect(table, &ResourceTable::selectionChanged, this, &ImagesView::updateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);
    updateButtons();
}

std::optional<ImageListItem> ImagesView::selectedImage() const
{
    return m_rows->recordAt(m_section->table()->selectedRow());
}

void ImagesView::updateButtons()
{
    const bool selected = selectedImage().has_value();
    for (QPushButton *button : std::as_const(m_selectionButtons))
        setActionEnabled(button, selected);
}

void ImagesView::deleteSelected()
{
    const std::optional<ImageListItem> image = selectedImage();
    if (!image)
        return;
    ImagesArea &images = m_model->imageArea();
    // An image a container uses is refused with a message; nothing runs.
    if (images.isImageInUse(*image)) {
        images.reportImageInUse(*image);
        return;
    }
    auto *button = findChild<QPushButton *>(u"delete"_s);
    runFromButton(button, images.deleteImage(*image), [this] { updateButtons(); });
}

void ImagesView::showInspector()
{
    const std::optional<ImageListItem> image = selectedImage();
    if (!image)
        return;
    auto *sheet = new InspectView(tr("Image %1").arg(image->reference),
                                  prettyJSON(JSONValue::object(image->raw)), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_inspectSheet = sheet;
    sheet->open();
}

void ImagesView::showRunSheet()
{
    const std::optional<ImageListItem> image = selectedImage();
    if (!image)
        return;
    auto *sheet = new RunImageSheet(m_model, image->reference, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_runSheet = sheet;
    sheet->open();
}

} // namespace moorline
