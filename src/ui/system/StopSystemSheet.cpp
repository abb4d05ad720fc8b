#include "ui/system/StopSystemSheet.h"

#include "state/containers/ContainersArea.h"
#include "state/system/SystemCommands.h"
#include "ui/widgets/Icons.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace moorline {

namespace {

Confirmation stopConfirmation(const QList<ContainerListItem> &running)
{
    Confirmation confirmation{StopSystemSheet::tr("Stop Container System"),
                              StopSystemSheet::tr("Stop the container system?"),
                              running.isEmpty()
                                  ? StopSystemSheet::tr("No container is running.")
                                  : StopSystemSheet::tr("These running containers stop with it:"),
                              {},
                              StopSystemSheet::tr("Stop")};
    for (const ContainerListItem &container : running)
        confirmation.items.append({containerKey(container), container.image});
    return confirmation;
}

} // namespace

StopSystemSheet::StopSystemSheet(const QList<ContainerListItem> &running, QWidget *parent)
    : ConfirmationSheet(stopConfirmation(running), parent)
{
    setObjectName(QStringLiteral("stopSystemSheet"));
    confirmButton()->setIcon(symbolIcon(u"stop.circle"));
    for (const ContainerListItem &container : running)
        m_running.append(containerKey(container));
    if (m_running.isEmpty())
        return;
    m_startAgain = new QCheckBox(running.size() == 1 ? tr("Start it again with the next start")
                                                     : tr("Start them again with the next start"));
    m_startAgain->setObjectName(QStringLiteral("startAgain"));
    m_startAgain->setChecked(true);
    // Above the buttons, the last row.
    auto *rows = static_cast<QVBoxLayout *>(layout());
    rows->insertWidget(rows->count() - 1, m_startAgain);
}

QStringList StopSystemSheet::containersToStartAgain() const
{
    return m_startAgain && m_startAgain->isChecked() ? m_running : QStringList();
}

QCoro::Task<> askToStopSystem(std::shared_ptr<ToolRunner> runner, QPointer<QWidget> parent,
                              std::function<void(StopSystemSheet *)> opened,
                              std::function<void(QStringList)> confirmed)
{
    const bool hadParent = parent;
    const QList<ContainerListItem> running = co_await readRunningContainers(runner);
    if (hadParent && !parent)
        co_return;
    auto *sheet = new StopSystemSheet(running, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::accepted, sheet, [sheet, confirmed = std::move(confirmed)] {
        confirmed(sheet->containersToStartAgain());
    });
    if (opened)
        opened(sheet);
    sheet->open();
}

} // namespace moorline
