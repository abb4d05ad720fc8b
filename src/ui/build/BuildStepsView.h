#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace moorline {

class BuildArea;
struct BuildStep;

// The running or last build: its steps (number, name, state, duration; a step's own lines
// under it) beside the raw log, both following the end unless the user scrolled up; a failed
// step opened and marked, with the tool's one-line error (and the Dockerfile line a syntax
// error names) below.
class BuildStepsView : public QWidget {
    Q_OBJECT
  public:
    explicit BuildStepsView(BuildArea *build, QWidget *parent = nullptr);

    QTreeWidget *steps() const { return m_steps; }
    QPlainTextEdit *rawLog() const { return m_log; }
    QLabel *errorLine() const { return m_error; }
    // The Dockerfile a syntax error's line is read from.
    void setDockerfile(const QString &path) { m_dockerfile = path; }

  private:
    void update();
    void updateLog();
    void updateStep(int index, const BuildStep &step);
    void showOutcome();

    BuildArea *m_build;
    QTreeWidget *m_steps;
    QPlainTextEdit *m_log;
    QLabel *m_error;
    QString m_dockerfile;
    qsizetype m_logShown = 0;
    // Per step: how many of its output lines have been added (kept and dropped ones).
    QList<qsizetype> m_linesShown;
};

} // namespace moorline
