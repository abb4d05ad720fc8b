#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace moorline {

// A sheet that shows an inspect result's pretty-printed JSON under a title. It can follow
// its row: new JSON replaces the text, and a row that has gone is said in a line above it.
class InspectView : public QDialog {
    Q_OBJECT
  public:
    // `goneText` is the line shown once the row has gone ("This volume no longer exists.").
    InspectView(const QString &title, const QString &json, const QString &goneText,
                QWidget *parent = nullptr);

    QString json() const { return m_json; }

    // Shows new JSON (the reader's scroll position stays) and hides the gone line.
    void setJson(const QString &json);
    // Says the row has gone; the last JSON stays readable.
    void showGone();

  private:
    QString m_json;
    QLabel *m_gone;
    QPlainTextEdit *m_text;
};

} // namespace moorline
