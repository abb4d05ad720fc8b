#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;

namespace moorline {

class ConfirmationSheet;

// What a sheet with fields asks before Escape, Cancel or its window's close throws away what
// the user typed: "Discard your changes?", Cancel as the default. A sheet calls closeOrAsk from
// its reject(); without changes it closes at once.
class DiscardQuestion : public QObject {
    Q_OBJECT
  public:
    // `changed` tells whether the sheet's fields differ from what it opened with; `close` closes
    // it for good (the sheet's QDialog::reject).
    DiscardQuestion(QDialog *sheet, std::function<bool()> changed, std::function<void()> close);

    // Closes the sheet, or, with changes, asks first (once: a second call raises the question).
    void closeOrAsk();
    // The question while it is open.
    ConfirmationSheet *question() const;

  private:
    QDialog *m_sheet;
    std::function<bool()> m_changed;
    std::function<void()> m_close;
    QPointer<ConfirmationSheet> m_question;
};

} // namespace moorline
