#include "ui/images/PullImageSheet.h"

#include "state/images/ImagesArea.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

PullImageSheet::PullImageSheet(ImagesArea *images, QWidget *parent) : QDialog(parent), m_images(images)
{
    setWindowTitle(tr("Pull Image"));
    setMinimumWidth(480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(headlineLabel(tr("Pull Image")));
    m_reference = new QLineEdit;
    m_reference->setObjectName(u"reference"_s);
    m_reference->setPlaceholderText(tr("image:tag or registry/owner/image:tag"));
    m_reference->setClearButtonEnabled(true);
    layout->addWidget(m_reference);
    m_note = new QLabel;
    m_note->setObjectName(u"pullNote"_s);
    m_note->setWordWrap(true);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->hide();
    layout->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    auto *cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    cancel->setObjectName(u"cancel"_s);
    m_pull = symbolButton(tr("Pull"), u"arrow.down.circle"_s);
    m_pull->setObjectName(u"pull"_s);
    m_pull->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_pull);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pull, &QPushButton::clicked, this, &PullImageSheet::pull);
    connect(m_reference, &QLineEdit::textChanged, this, &PullImageSheet::updateButton);
    connect(images, &ImagesArea::pullingReferencesChanged, this, &PullImageSheet::updateButton);
    m_reference->setFocus();
    updateButton();
}

void PullImageSheet::updateButton()
{
    const QString reference = m_reference->text().trimmed();
    const bool pulling = !reference.isEmpty() && m_images->isPulling(reference);
    m_pull->setEnabled(!reference.isEmpty() && !pulling);
    m_note->setText(pulling ? tr("%1 is being pulled.").arg(reference) : QString());
    m_note->setVisible(pulling);
}

void PullImageSheet::pull()
{
    const QString reference = m_reference->text().trimmed();
    if (reference.isEmpty() || m_images->isPulling(reference))
        return;
    // The pull outlives the sheet: the area owns it and the tab shows its progress.
    m_images->pullImage(reference);
    accept();
}

} // namespace moorline
