#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace moorline {

class ImagesArea;

// The bar and status line of the pulls running, shown only while one runs. The bar shows the
// percentage when the tool's newest progress line gives one, and runs without one otherwise.
class PullProgress : public QWidget {
    Q_OBJECT
  public:
    explicit PullProgress(ImagesArea *images, QWidget *parent = nullptr);

    QProgressBar *bar() const { return m_bar; }
    QLabel *statusLine() const { return m_status; }

  private:
    void update();

    ImagesArea *m_images;
    QProgressBar *m_bar;
    QLabel *m_status;
};

} // namespace moorline
