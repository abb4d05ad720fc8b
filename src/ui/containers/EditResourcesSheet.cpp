#include "ui/containers/EditResourcesSheet.h"

#include "records/ContainerReaders.h"
#include "state/run/RunImageArea.h"
#include "state/run/RunOptionChecks.h"
#include "ui/run/ResourceFields.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Widgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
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
    m_name = new QLabel(m_container.name);
    m_name->setFont(captionFont());
    m_name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_name);
    m_gone = goneLabel(tr("This container no longer exists."));
    layout->addWidget(m_gone);

    const ContainerResources current = containerResources(m_container.raw);
    auto *resources = new QGroupBox(tr("Resources"));
    auto *fields = new QFormLayout(resources);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_cpus = cpusSpinBox(current.cpus);
    m_memory = new QLineEdit(current.memory);
    m_memory->setObjectName(QStringLiteral("memory"));
    m_memory->setPlaceholderText(tr("Memory (e.g. 2g, 4096m)"));
    fields->addRow(tr("CPUs"), m_cpus);
    fields->addRow(tr("Memory"), m_memory);
    fields->addRow(QString(), memoryProblemLabel(m_memory));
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
    // Not the default button: the recreation stops and deletes the container, so Return
    // in a field must not start it.
    m_apply = symbolButton(tr("Apply"), QStringLiteral("checkmark"));
    m_apply->setObjectName(QStringLiteral("apply"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &EditResourcesSheet::apply);
}

bool EditResourcesSheet::isGone() const
{
    return !m_gone->isHidden();
}

void EditResourcesSheet::setContainer(const ContainerListItem &container)
{
    m_container = container;
    m_name->setText(container.name);
    m_gone->hide();
    m_apply->setEnabled(true);
}

void EditResourcesSheet::showGone()
{
    m_gone->show();
    m_apply->setEnabled(false);
}

void EditResourcesSheet::apply()
{
    if (isGone())
        return;
    // The message under the field says why; the sheet stays open with what was typed.
    if (memoryProblem(m_memory->text())) {
        m_memory->setFocus();
        return;
    }
    // The recreation runs on after the sheet has closed.
    m_runImage->recreateContainer(m_container, cpusText(m_cpus), m_memory->text());
    accept();
}

} // namespace moorline
