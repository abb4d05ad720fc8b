#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>

namespace moorline {

// One place where a search text occurs: the line (counted from the oldest kept line) and
// the column of its first character.
struct LogMatch {
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const LogMatch &, const LogMatch &) = default;
};

// The lines of a log a window keeps: at most `capacity`, the oldest dropped first. Text
// arrives in pieces that may end inside a line; that part waits for the rest.
class LogLines {
  public:
    // A line longer than this is cut, so a log without line breaks stays bounded too.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    explicit LogLines(qsizetype capacity) : m_capacity(std::max<qsizetype>(1, capacity)) {}

    // Adds the complete lines of text (after what waited from earlier pieces); returns them.
    QStringList append(const QString &text);
    // Adds the waiting part of a line, if any, as a line of its own; returns it (or nothing).
    QStringList flushPartial();
    // Adds a line of the window's own (a notice), after any waiting part.
    QStringList addLine(const QString &line);
    void clear();

    qsizetype size() const { return qsizetype(m_lines.size()); }
    qsizetype capacity() const { return m_capacity; }
    const QString &at(qsizetype index) const { return m_lines.at(size_t(index)); }
    // Lines dropped from the front since the last clear.
    qsizetype dropped() const { return m_dropped; }
    QString text() const; // the kept lines joined by line breaks

    // Every occurrence of needle (case-insensitive), in order; none for an empty needle.
    QList<LogMatch> findAll(const QString &needle) const;

  private:
    void push(QStringList &added, const QString &line);

    qsizetype m_capacity;
    std::deque<QString> m_lines;
    QString m_partial;
    qsizetype m_dropped = 0;
};

// The one line a failed run shows: the tool's first line of error without its "Error: ".
QString oneLineError(const QString &stderrText, int exitCode);

} // namespace moorline
