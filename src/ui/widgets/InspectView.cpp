#include "ui/widgets/InspectView.h"

#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace moorline {

InspectView::InspectView(const QString &title, const QString &json, QWidget *parent)
    : QDialog(parent), m_json(json)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 420);
    resize(720, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addWidget(headlineLabel(title));
    top->addStretch(1);
    QPushButton *close = symbolButton(tr("Close"), QStringLiteral("xmark"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    top->addWidget(close);
    layout->addLayout(top);

    auto *text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("inspectText"));
    text->setReadOnly(true);
    text->setFont(monospaceCaptionFont());
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(json);
    layout->addWidget(text, 1);
}

} // namespace moorline
