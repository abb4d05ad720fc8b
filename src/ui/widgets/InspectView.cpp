#include "ui/widgets/InspectView.h"

#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace moorline {

InspectView::InspectView(const QString &title, const QString &json, const QString &goneText, QWidget *parent)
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

    m_gone = goneLabel(goneText);
    layout->addWidget(m_gone);

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("inspectText"));
    m_text->setReadOnly(true);
    m_text->setFont(monospaceCaptionFont());
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setPlainText(json);
    layout->addWidget(m_text, 1);
}

void InspectView::setJson(const QString &json)
{
    m_gone->hide();
    if (json == m_json)
        return;
    m_json = json;
    const int vertical = m_text->verticalScrollBar()->value();
    const int horizontal = m_text->horizontalScrollBar()->value();
    m_text->setPlainText(json);
    m_text->verticalScrollBar()->setValue(vertical);
    m_text->horizontalScrollBar()->setValue(horizontal);
}

void InspectView::showGone()
{
    m_gone->show();
}

} // namespace moorline
