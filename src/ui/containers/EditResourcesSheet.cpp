#include "ui/containers/EditResourcesSheet.h"

#include "records/ContainerReaders.h"
#include "state/run/RunImageArea.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Widgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace moorline {

EditResourcesSheet::EditResourcesSheet(RunImageArea *runImage, ContainerListItem container, QWidget *parent)
    : QDialog(parent), m_runImage(runImage), m_container(std::move(container))
{
    setWindowTitle(tr("Edit Resources"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 360);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(headlineLabel(tr("Edit Resources")));
    auto *name = new QLabel(m_container.name);
    name->setFont(captionFont());
    name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(name);

    const ContainerResources current = containerResources(m_container.raw);
    auto *resources = new QGroupBox(tr("Resources"));
    auto *fields = new QFormLayout(resources);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_cpus = new QLineEdit(current.cpus);
    m_cpus->setObjectName(QStringLiteral("cpus"));
    m_cpus->setPlaceholderText(tr("CPUs (e.g. 2, 4, 8)"));
    m_memory = new QLineEdit(current.memory);
    m_memory->setObjectName(QStringLiteral("memory"));
    m_memory->setPlaceholderText(tr("Memory (e.g. 2g, 4096m)"));
    fields->addRow(tr("CPUs"), m_cpus);
    fields->addRow(tr("Memory"), m_memory);
    layout->addWidget(resources);

    // A note in the text's own colour beside an info sign: no frame that reads as a field.
    auto *info = new QHBoxLayout;
    info->setSpacing(8);
    auto *sign = new QLabel;
    sign->setPixmap(symbolIcon(u"info.circle").pixmap(16, 16));
    sign->setAlignment(Qt::AlignTop);
    auto *note =
        new QLabel(tr("This action stops, deletes, and recreates the container with the new resources."));
    note->setObjectName(QStringLiteral("recreateNote"));
    note->setWordWrap(true);
    info->addWidget(sign);
    info->addWidget(note, 1);
    layout->addLayout(info);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    QPushButton *cancel = symbolButton(tr("Cancel"), QStringLiteral("xmark"));
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton *applyButton = symbolButton(tr("Apply"), QStringLiteral("checkmark"));
    applyButton->setObjectName(QStringLiteral("apply"));
    applyButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, &EditResourcesSheet::apply);
}

void EditResourcesSheet::apply()
{
    // The recreation runs on after the sheet has closed.
    m_runImage->recreateContainer(m_container, m_cpus->text(), m_memory->text());
    accept();
}

} // namespace moorline
