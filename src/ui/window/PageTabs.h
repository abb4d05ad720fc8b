#pragma once

#include <QSize>
#include <QTabWidget>

namespace moorline {

// The main window's tabs. A plain QTabWidget lays itself out again and repaints all of itself,
// its page included, whenever any layout inside the page asks for it: a label on the page taking
// a new text is enough, and with a thousand rows on screen that repaint holds the window for
// milliseconds. These tabs lay out again only when their bar's size changes (their own
// resizing still lays them out as before); the request still travels on to the window.
class PageTabs : public QTabWidget {
    Q_OBJECT
  public:
    using QTabWidget::QTabWidget;

  protected:
    bool event(QEvent *event) override;

  private:
    QSize m_barSize;
};

} // namespace moorline
