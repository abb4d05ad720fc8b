#pragma once

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

class QPushButton;

namespace moorline {

// Small building blocks the views share, so every tab looks the same.

QFont headlineFont();
QFont captionFont();
QFont monospaceCaptionFont();
// The red of error texts.
QColor errorColor();

QLabel *headlineLabel(const QString &text);
// A selectable caption-size text, monospaced when asked.
QLabel *selectableLabel(bool monospace);
QPushButton *symbolButton(const QString &text, const QString &symbol);
// The line a sheet shows once the row it was opened for has gone ("goneNote"), hidden until then.
QLabel *goneLabel(const QString &text);

// A read-only text that grows with its lines up to a maximum height, then scrolls. It shows
// at most a number of lines and says how many more there are: laying out a list of a thousand
// containers' JSON (100,000 lines) would hold the main thread for seconds.
class ScrollingText : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int defaultMaximumLines = 1000;

    explicit ScrollingText(int maximumHeight, QWidget *parent = nullptr);

    // Replaces the text; does nothing when it is unchanged, so the reader's scroll position stays.
    void setText(const QString &text);
    // The text as given, which may hold more lines than are shown.
    QString text() const { return m_text; }
    void setMaximumLines(int lines) { m_maximumLines = lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int contentHeight() const;

    int m_maximumHeight;
    int m_maximumLines = defaultMaximumLines;
    QString m_text;
};

// A one-line label that ends its text with "…" where it does not fit, and never asks for
// the width of the whole text: it takes the room its layout gives it.
class ElidingLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// A frame on a soft grey background with rounded corners.
class RoundedPanel : public QFrame {
    Q_OBJECT
  public:
    explicit RoundedPanel(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace moorline
