#pragma once

#include <QObject>

class QAbstractButton;
class QTabWidget;
class QWidget;

namespace moorline {

// The main window's keys: Ctrl+R (Cmd+R on macOS) refreshes the current tab and Delete presses
// the current tab's "delete" button when it is enabled; Ctrl+W closes the window and Ctrl+Q
// asks to quit the app. Each key presses the tab's own button
// (found by object name), so it does exactly what a click does. A text field with the focus
// keeps its Delete key; sheets are windows of their own and keep theirs.
class WindowShortcuts : public QObject {
    Q_OBJECT
  public:
    WindowShortcuts(QWidget *window, QTabWidget *tabs);

    // Presses the current tab's button of this name when it is shown and enabled; true when pressed.
    bool pressCurrentTabButton(const QString &name) const;

  Q_SIGNALS:
    // Ctrl+Q was pressed in the window.
    void quitRequested();

  private:
    QAbstractButton *currentTabButton(const QString &name) const;

    QTabWidget *m_tabs;
};

} // namespace moorline
