#pragma once

#include "models/ResourceTableModels.h"
#include "ui/build/BuildHistorySheet.h"
#include "ui/build/BuildSheet.h"
#include "ui/images/PullImageSheet.h"
#include "ui/run/RunImageSheet.h"
#include "ui/widgets/ListSection.h"

#include <QPointer>

namespace moorline {

class ContainerViewModel;

// The Images tab: the local images with "Pull…", "Build…", delete, run, update check and inspection of
// the selected row, the pulls' progress, the console panel, and the pull, build, inspect and run
// sheets.
class ImagesView : public ListSection<ImagesTableModel> {
    Q_OBJECT
  public:
    explicit ImagesView(ContainerViewModel *model, QWidget *parent = nullptr);

    RunImageSheet *runSheet() const { return m_runSheet; }
    PullImageSheet *pullSheet() const { return m_pullSheet; }
    BuildSheet *buildSheet() const { return m_buildSheet; }
    BuildHistorySheet *buildHistorySheet() const { return m_historySheet; }
    // The Build… sheet, filled from `request` unless it shows a build that runs.
    void showBuildSheet(const std::optional<BuildRequest> &request = std::nullopt);
    // The Build… sheet with `folder` as its context (the other options as the user left them).
    void showBuildSheetForFolder(const QString &folder);

  private:
    void showRunSheet(const QString &reference);

    ContainerViewModel *m_model;
    QPointer<RunImageSheet> m_runSheet;
    QPointer<PullImageSheet> m_pullSheet;
    QPointer<BuildSheet> m_buildSheet;
    QPointer<BuildHistorySheet> m_historySheet;
};

} // namespace moorline
