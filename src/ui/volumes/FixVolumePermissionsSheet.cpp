#include "ui/volumes/FixVolumePermissionsSheet.h"

#include "state/containers/ContainersArea.h"
#include "state/volumes/VolumePermissions.h"
#include "state/volumes/VolumesArea.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Runs the fix, then closes the sheet if it is still there, whatever the outcome.
QCoro::Task<> fixThenClose(QPointer<VolumesArea> volumes, QString volumeName, ContainerListItem container,
                           QPointer<FixVolumePermissionsSheet> sheet)
{
    if (volumes)
        co_await volumes->fixVolumePermissions(volumeName, container);
    if (sheet)
        sheet->accept();
}

} // namespace

FixVolumePermissionsSheet::FixVolumePermissionsSheet(VolumesArea *volumes, ContainersArea *containers,
                                                     VolumeListItem volume,
                                                     std::optional<QString> selectedContainerId,
                                                     QWidget *parent)
    : QDialog(parent), m_volumes(volumes), m_containers(containers), m_volume(std::move(volume)),
      m_selectedId(std::move(selectedContainerId))
{
    setWindowTitle(tr("Fix Volume Permissions"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(headlineLabel(tr("Fix Volume Permissions")));
    auto *volumeLabel = new QLabel(tr("Volume: %1").arg(m_volume.name));
    volumeLabel->setObjectName(u"volumeName"_s);
    volumeLabel->setFont(captionFont());
    volumeLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(volumeLabel);

    auto *pickerRow = new QHBoxLayout;
    m_picker = new QComboBox;
    m_picker->setObjectName(u"containerPicker"_s);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_picker->setPlaceholderText(tr("No container mounts this volume"));
    auto *pickerLabel = new QLabel(tr("Container"));
    pickerLabel->setBuddy(m_picker);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(m_picker, 1);
    layout->addLayout(pickerRow);

    auto *explanation = new QLabel(tr("Applying the fix runs chown inside the selected container, giving the "
                                      "volume's files to the UID/GID that container runs as."));
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(explanation);

    auto *buttons = new QHBoxLayout;
    QPushButton *cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    cancel->setObjectName(u"cancel"_s);
    m_apply = symbolButton(tr("Apply Fix"), u"wrench.and.screwdriver"_s);
    m_apply->setObjectName(u"applyFix"_s);
    m_apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);

    fillPicker();
    connect(m_containers, &ContainersArea::containersChanged, this, &FixVolumePermissionsSheet::fillPicker);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_selectedId = m_picker->itemData(index).toString();
        setActionEnabled(m_apply, true);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &FixVolumePermissionsSheet::applyFix);
}

void FixVolumePermissionsSheet::fillPicker()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    for (const ContainerListItem &container : containersMounting(m_volume.name, m_containers->containers()))
        m_picker->addItem(tr("%1 (%2)").arg(container.name, container.state), container.id);
    // A choice that is no longer listed shows as none but stays the choice.
    m_picker->setCurrentIndex(m_selectedId ? m_picker->findData(*m_selectedId) : -1);
    setActionEnabled(m_apply, m_selectedId.has_value());
}

void FixVolumePermissionsSheet::applyFix()
{
    if (!m_selectedId)
        return;
    const QList<ContainerListItem> containers = m_containers->containers();
    const auto found = std::find_if(containers.begin(), containers.end(),
                                    [this](const ContainerListItem &row) { return row.id == *m_selectedId; });
    if (found == containers.end())
        return; // the container went away in a refresh: the sheet stays for another choice
    runFromButton(m_apply, fixThenClose(m_volumes, m_volume.name, *found, this), nullptr);
}

} // namespace moorline
