#include "state/containers/LogLines.h"

using namespace Qt::StringLiterals;

namespace moorline {

// ---- LogLines

void LogLines::push(QStringList &added, const QString &line)
{
    m_lines.push_back(line);
    added.append(line);
    while (qsizetype(m_lines.size()) > m_capacity) {
        m_lines.pop_front();
        ++m_dropped;
    }
}

QStringList LogLines::append(const QString &text)
{
    QStringList added;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf(u'\n', from);
        if (end < 0) {
            m_partial += QStringView(text).mid(from);
            while (m_partial.size() > maxLineLength) {
                push(added, m_partial.left(maxLineLength));
                m_partial.remove(0, maxLineLength);
            }
            break;
        }
        QString line = std::exchange(m_partial, QString());
        line += QStringView(text).mid(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        while (line.size() > maxLineLength) {
            push(added, line.left(maxLineLength));
            line.remove(0, maxLineLength);
        }
        push(added, line);
        from = end + 1;
    }
    // Only the lines still kept are reported.
    if (added.size() > m_capacity)
        added = added.mid(added.size() - m_capacity);
    return added;
}

QStringList LogLines::flushPartial()
{
    QStringList added;
    if (!m_partial.isEmpty()) {
        push(added, m_partial);
        m_partial.clear();
    }
    return added;
}

QStringList LogLines::addLine(const QString &line)
{
    QStringList added = flushPartial();
    push(added, line);
    if (added.size() > m_capacity)
        added = added.mid(added.size() - m_capacity);
    return added;
}

void LogLines::clear()
{
    m_lines.clear();
    m_partial.clear();
    m_dropped = 0;
}

QString LogLines::text() const
{
    QString joined;
    bool first = true;
    for (const QString &line : m_lines) {
        if (!first)
            joined += u'\n';
        joined += line;
        first = false;
    }
    return joined;
}

QList<LogMatch> LogLines::findAll(const QString &needle) const
{
    QList<LogMatch> matches;
    if (needle.isEmpty())
        return matches;
    qsizetype index = 0;
    for (const QString &line : m_lines) {
        qsizetype column = line.indexOf(needle, 0, Qt::CaseInsensitive);
        while (column >= 0) {
            matches.append({index, column});
            column = line.indexOf(needle, column + needle.size(), Qt::CaseInsensitive);
        }
        ++index;
    }
    return matches;
}

// ---- one-line errors

QString oneLineError(const QString &stderrText, int exitCode)
{
    const QStringList lines = stderrText.split(u'\n', Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"Error: "_s))
            line.remove(0, 7);
        return line;
    }
    return exitCode < 0 ? u"The container tool could not be started."_s
                        : u"The container tool failed with exit code %1."_s.arg(exitCode);
}

} // namespace moorline
