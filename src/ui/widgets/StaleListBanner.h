#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace moorline {

// The line above a list whose rows are out of date because the container system is not
// running: what that means for the list, and the button that starts the system.
class StaleListBanner : public QFrame {
    Q_OBJECT
  public:
    explicit StaleListBanner(const QString &message, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *startButton() const { return m_start; }

  Q_SIGNALS:
    // The user pressed the banner's "Start Container System".
    void startRequested();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QLabel *m_message;
    QPushButton *m_start;
};

} // namespace moorline
