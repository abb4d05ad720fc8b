#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QString>

class QLabel;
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

// A read-only text that grows with its lines up to a maximum height, then scrolls.
class ScrollingText : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ScrollingText(int maximumHeight, QWidget *parent = nullptr);

    // Replaces the text; does nothing when it is unchanged, so the reader's scroll position stays.
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int contentHeight() const;

    int m_maximumHeight;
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
