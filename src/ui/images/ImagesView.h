#pragma once

#include "records/ListRecords.h"
#include "ui/widgets/InspectView.h"
#include "ui/run/RunImageSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace moorline {

class ContainerViewModel;
class ImagesTableModel;
class ListSection;

// The Images tab: the local images with delete, run, update check and inspection of the
// selected row, the console panel, and the inspect and run sheets.
class ImagesView : public QWidget {
    Q_OBJECT
  public:
    explicit ImagesView(ContainerViewModel *model, QWidget *parent = nullptr);

    ListSection *section() const { return m_section; }
    ImagesTableModel *rows() const { return m_rows; }
    std::optional<ImageListItem> selectedImage() const;

    InspectView *inspectSheet() const { return m_inspectSheet; }
    RunImageSheet *runSheet() const { return m_runSheet; }

  private:
    void updateButtons();
    void deleteSelected();
    void showInspector();
    void showRunSheet();

    ContainerViewModel *m_model;
    ImagesTableModel *m_rows;
    ListSection *m_section;
    QList<QPushButton *> m_selectionButtons;
    QPointer<InspectView> m_inspectSheet;
    QPointer<RunImageSheet> m_runSheet;
};

} // namespace moorline
