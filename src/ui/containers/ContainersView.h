#pragma once

#include "records/ListRecords.h"
#include "ui/containers/EditResourcesSheet.h"
#include "ui/widgets/InspectView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QUrl;

namespace moorline {

class ContainerLogsWindow;
class ContainerViewModel;
class ContainersTableModel;
class PlatformActions;
class ResourceTable;

// The Containers tab: the container list with its operations in two rows of buttons,
// the console panel, and the inspect and resources sheets.
class ContainersView : public QWidget {
    Q_OBJECT
  public:
    using OpenURL = std::function<void(const QUrl &)>;

    // `openURL` opens port links; the desktop's browser when none is given.
    ContainersView(ContainerViewModel *model, PlatformActions *platform, OpenURL openURL = {},
                   QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    ContainersTableModel *rows() const { return m_rows; }
    // The row selected now; none without a selection.
    std::optional<ContainerListItem> selectedContainer() const;

    InspectView *inspectSheet() const { return m_inspectSheet; }
    EditResourcesSheet *resourcesSheet() const { return m_resourcesSheet; }

    void showInspector();
    void showResources();
    // The logs window of the selected container (one per container: an open one is raised).
    void showLogs();
    // A terminal with a shell in the selected running container; without a terminal, the
    // console says so and gives the command to copy.
    void openShell();
    // The open logs window of a container; none when it has none.
    ContainerLogsWindow *logsWindow(const QString &containerId) const;
    // What "Open Shell" runs: the tool's exec with a terminal, bash when the image has it.
    static QStringList shellCommand(const QString &toolPath, const QString &containerId);

  private:
    QPushButton *addButton(QLayout *row, const QString &name, const QString &text, const QString &symbol);
    // Runs an operation on the selected container from a button; nothing without a selection.
    void connectOperation(QPushButton *button,
                          std::function<void(QPushButton *, const ContainerListItem &)> operation);
    void updateButtons();

    ContainerViewModel *m_model;
    PlatformActions *m_platform;
    QPushButton *m_shellButton = nullptr;
    QHash<QString, QPointer<ContainerLogsWindow>> m_logWindows;
    ContainersTableModel *m_rows;
    ResourceTable *m_table;
    QList<QPushButton *> m_selectionButtons;
    QPointer<InspectView> m_inspectSheet;
    QPointer<EditResourcesSheet> m_resourcesSheet;
};

} // namespace moorline
