#pragma once

#include "models/ResourceTableModels.h"
#include "ui/containers/EditContainerSheet.h"
#include "ui/widgets/ListSection.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QUrl;

namespace moorline {

class ContainerLogsWindow;
class ContainerUsagePanel;
class ContainerViewModel;

// The Containers tab: the container list with its live CPU and memory use and its operations in
// two rows of buttons, the selected container's use below the list, the console panel, the
// inspect and edit sheets and the logs windows. The use is sampled only while the tab is shown.
class ContainersView : public ListSection<ContainersTableModel> {
    Q_OBJECT
  public:
    using OpenURL = std::function<void(const QUrl &)>;

    // `openURL` opens port links; the desktop's browser when none is given.
    explicit ContainersView(ContainerViewModel *model, OpenURL openURL = {}, QWidget *parent = nullptr);

    EditContainerSheet *editSheet() const { return m_editSheet; }
    ContainerUsagePanel *usagePanel() const { return m_usagePanel; }

    // The edit sheet of a container, or the sheet that duplicates it.
    void showEditor(const ContainerListItem &container,
                    EditContainerSheet::Mode mode = EditContainerSheet::Mode::Edit);
    // The logs window of a container (one per container: an open one is raised).
    void showLogs(const ContainerListItem &container);
    // The open logs window of a container; none when it has none.
    ContainerLogsWindow *logsWindow(const QString &containerId) const;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void showUsage();
    void showAutoStart();
    void addListActions();
    void addContainerActions();

    ContainerViewModel *m_model;
    QHash<QString, QPointer<ContainerLogsWindow>> m_logWindows;
    QPointer<EditContainerSheet> m_editSheet;
    ContainerUsagePanel *m_usagePanel = nullptr;
};

} // namespace moorline
