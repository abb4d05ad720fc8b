#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

enum class BuildStepState { Running, Done, Cached, Error, Cancelled };

// One step of a build as its plain progress text shows it.
struct BuildStep {
    int number = 0;
    QString name; // as written: "[2/3] RUN apk add curl", "[internal] load build context", …
    BuildStepState state = BuildStepState::Running;
    std::optional<double> seconds; // from "DONE 0.3s"
    QStringList output;            // the step's own lines (timestamps dropped) and sub-tasks
    qsizetype droppedOutput = 0;   // older lines let go beyond maxOutputLines
    QString error;                 // the text of "#N ERROR: …"
};

// Reads the plain progress text of `container build --progress plain` (BuildKit's printer) as it
// arrives, in pieces that may end inside a line, into steps and the tool's one-line error. Lines
// it does not know are kept as the step's output or passed over; nothing in the text can make
// it fail.
class BuildProgress {
  public:
    static constexpr qsizetype maxOutputLines = 5000;
    static constexpr qsizetype maxLineLength = 16 * 1024;

    // Reads the complete lines of chunk (after what waited from earlier chunks). Returns
    // whether any step changed.
    bool feed(const QString &chunk);
    // Reads what is left after the last line break.
    bool finish();
    // Steps still running get state (Cancelled once a build was stopped).
    void settleRunning(BuildStepState state);

    const QList<BuildStep> &steps() const { return m_steps; }
    // The tool's last "Error: …" line without "Error: ", or empty.
    const QString &errorLine() const { return m_error; }
    // The index of the first failed step, or -1.
    qsizetype failedStep() const;
    // The Dockerfile line a parse error names ("dockerfile parse error on line 3: …").
    std::optional<int> dockerfileErrorLine() const;
    qsizetype lineCount() const { return m_lines; }

  private:
    bool readLine(QString line);
    bool stepLine(int number, const QString &rest);
    BuildStep &step(int number, const QString &name);

    QString m_partial;
    QList<BuildStep> m_steps;
    QHash<int, qsizetype> m_index;
    QString m_error;
    bool m_inFailureBlock = false;
    qsizetype m_lines = 0;
};

} // namespace moorline
