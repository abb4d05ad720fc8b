#pragma once

#include "state/containers/ContainerLogFeed.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace moorline {

class CommandConsole;
class PlatformActions;

// A window of its own with one container's log: the last lines, then what the container
// prints while the window is open. Follow, search with a match count, wrap, copy, save,
// clear and the boot log. It opens centred over the window it came from; Escape and Ctrl+W
// close it, and closing it ends the follow.
class ContainerLogsWindow : public QWidget {
    Q_OBJECT
  public:
    ContainerLogsWindow(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                        CommandConsole *console, PlatformActions *platform, QString containerId,
                        QString containerName, QWidget *parent = nullptr);
    ~ContainerLogsWindow() override;

    ContainerLogFeed *feed() const { return m_feed; }
    QPlainTextEdit *textView() const { return m_text; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *matchLabel() const { return m_matches; }
    // The match shown now, from 1; 0 when none is.
    int currentMatch() const { return m_current; }
    int matchCount() const { return m_matchCount; }

    void findNext();
    void findPrevious();
    // Writes the kept lines to the file; false (and the reason in the window's status) when it cannot.
    bool saveTo(const QString &path);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void addViewOptions(QHBoxLayout *bar);
    void addSearch(QHBoxLayout *bar);
    void addTextActions(QHBoxLayout *bar);
    QPlainTextEdit *buildTextView();
    void appendLines(const QStringList &lines);
    void updateMatches();
    void showMatch(qsizetype index);
    void updateStatus();

    ContainerLogFeed *m_feed;
    PlatformActions *m_platform;
    QPlainTextEdit *m_text;
    QLineEdit *m_search;
    QLabel *m_matches;
    QLabel *m_status;
    QCheckBox *m_follow;
    QCheckBox *m_wrap;
    QCheckBox *m_boot;
    QList<LogMatch> m_found;
    int m_current = 0;
    int m_matchCount = 0;
    QString m_statusNote;
    bool m_placed = false;
};

} // namespace moorline
