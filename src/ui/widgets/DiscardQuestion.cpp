#include "ui/widgets/DiscardQuestion.h"

#include "ui/widgets/ConfirmationSheet.h"

#include <QDialog>

namespace moorline {

DiscardQuestion::DiscardQuestion(QDialog *sheet, std::function<bool()> changed, std::function<void()> close)
    : QObject(sheet), m_sheet(sheet), m_changed(std::move(changed)), m_close(std::move(close))
{
}

ConfirmationSheet *DiscardQuestion::question() const
{
    return m_question;
}

void DiscardQuestion::closeOrAsk()
{
    if (m_question) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    if (!m_changed()) {
        m_close();
        return;
    }
    m_question = new ConfirmationSheet({.title = tr("Discard Changes"),
                                        .question = tr("Discard your changes?"),
                                        .consequence = tr("What you changed in this sheet is lost."),
                                        .items = {},
                                        .confirmText = tr("Discard")},
                                       m_sheet);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QDialog::accepted, this, [this] { m_close(); });
    m_question->open();
}

} // namespace moorline
