#pragma once

#include "cli/ToolRunner.h"
#include "records/ListRecords.h"
#include "ui/widgets/ConfirmationSheet.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QCheckBox;

namespace moorline {

// Asks before the container system stops: it names the running containers, each with its
// image, and offers to start them again with the next start (ticked to begin with).
class StopSystemSheet : public ConfirmationSheet {
    Q_OBJECT
  public:
    explicit StopSystemSheet(const QList<ContainerListItem> &running, QWidget *parent = nullptr);

    // None when no container runs.
    QCheckBox *startAgainBox() const { return m_startAgain; }
    // The keys of the running containers while the box is ticked; none otherwise.
    QStringList containersToStartAgain() const;

  private:
    QStringList m_running;
    QCheckBox *m_startAgain = nullptr;
};

// Reads which containers run now, then asks with a StopSystemSheet over `parent`, handed to
// `opened` as it opens. Once the user confirms the stop, `confirmed` gets the containers to
// start again; nothing happens when they cancel, or when `parent` has gone before the sheet
// could open.
QCoro::Task<> askToStopSystem(std::shared_ptr<ToolRunner> runner, QPointer<QWidget> parent,
                              std::function<void(StopSystemSheet *)> opened,
                              std::function<void(QStringList)> confirmed);

} // namespace moorline
