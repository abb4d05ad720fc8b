/*
 * Rebuilds the state of a build's steps from text that arrives in arbitrary pieces. feed() joins a
 * piece to what m_partial holds and passes complete lines to readLine(), which picks out the
 * tool's error line, skips the failure summary and hands "#N …" lines to stepLine(). m_index maps
 * a step's number to its place in m_steps; steps are only appended, so those places stay valid.
 * finish() belongs after the last feed(), and settleRunning() after finish(), since the unended
 * rest may still change a step.
 */
#include "state/build/BuildProgress.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// "0.412", "12.35", "104.2": the time stamp before a step's own output line.
bool isTimestamp(QStringView word)
{
    // Needs digits on both sides of a single dot: "12.", ".5" and "1.2.3" are not time stamps.
    const qsizetype dot = word.indexOf(u'.');
    if (dot <= 0 || dot == word.size() - 1)
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (i != dot && !word.at(i).isDigit())
            return false;
    }
    return true;
}

// "0.3s" -> 0.3
std::optional<double> secondsOf(QStringView text)
{
    if (!text.endsWith(u's'))
        return std::nullopt;
    bool ok = false;
    const double value = text.chopped(1).toDouble(&ok);
    return ok && value >= 0 ? std::optional<double>(value) : std::nullopt;
}

void addOutput(BuildStep &step, const QString &line)
{
    step.output.append(line);
    if (step.output.size() > BuildProgress::maxOutputLines) {
        step.output.removeFirst();
        ++step.droppedOutput;
    }
}

} // namespace

bool BuildProgress::feed(const QString &chunk)
{
    m_partial += chunk;
    bool changed = false;
    qsizetype start = 0;
    // "#5 DO" followed by "NE 0.3s\n" is read as one line, "#5 DONE 0.3s". The text already read
    // is cut off once after the loop, not per line.
    for (qsizetype end = m_partial.indexOf(u'\n'); end >= 0; end = m_partial.indexOf(u'\n', start)) {
        changed |= readLine(m_partial.mid(start, end - start));
        start = end + 1;
    }
    m_partial.remove(0, start);
    if (m_partial.size() > maxLineLength) { // a line without end is read in parts
        changed |= readLine(m_partial.left(maxLineLength));
        m_partial.remove(0, maxLineLength);
    }
    return changed;
}

bool BuildProgress::finish()
{
    const QString rest = std::exchange(m_partial, QString());
    return !rest.isEmpty() && readLine(rest);
}

void BuildProgress::settleRunning(BuildStepState state)
{
    for (BuildStep &s : m_steps) {
        if (s.state == BuildStepState::Running)
            s.state = state;
    }
}

qsizetype BuildProgress::failedStep() const
{
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (m_steps.at(i).state == BuildStepState::Error)
            return i;
    }
    return -1;
}

std::optional<int> BuildProgress::dockerfileErrorLine() const
{
    static const QRegularExpression parseError(u"dockerfile parse error on line (\\d+)"_s);
    const QRegularExpressionMatch m = parseError.match(m_error);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int line = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(line) : std::nullopt;
}

bool BuildProgress::readLine(QString line)
{
    ++m_lines;
    // Goes first, or "------\r" would not match the block's marker below.
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.size() > maxLineLength)
        line.truncate(maxLineLength);
    if (line == u"------"_s) {
        m_inFailureBlock = !m_inFailureBlock; // the summary of a failed step repeats its last lines
        return false;
    }
    // Taken inside a failure block too, and closes it; a later error replaces an earlier one.
    if (line.startsWith(u"Error: "_s)) {
        m_inFailureBlock = false;
        m_error = line.mid(7).trimmed();
        return true;
    }
    if (m_inFailureBlock || !line.startsWith(u'#'))
        return false;
    const qsizetype space = line.indexOf(u' ');
    bool ok = false;
    // In "#7 [2/3] RUN x" the space is at 2, so the one character "7" is the number; a line with
    // no number after "#" is passed over.
    const int number = QStringView(line).mid(1, space < 0 ? -1 : space - 1).toInt(&ok);
    if (!ok || number < 0)
        return false;
    return stepLine(number, space < 0 ? QString() : line.mid(space + 1));
}

// The reference points into m_steps and holds only until the next append.
BuildStep &BuildProgress::step(int number, const QString &name)
{
    const auto found = m_index.constFind(number);
    if (found != m_index.cend())
        return m_steps[*found];
    m_index.insert(number, m_steps.size());
    BuildStep added;
    added.number = number;
    added.name = name;
    m_steps.append(added);
    return m_steps.last();
}

bool BuildProgress::stepLine(int number, const QString &rest)
{
    if (rest.isEmpty() || rest == u"..."_s)
        return false;
    const bool known = m_index.contains(number);
    BuildStep &s = step(number, rest);
    // The first line for a number became its name in step() and is not read as a state or output.
    if (!known)
        return true;
    if (rest == u"CACHED"_s) {
        s.state = BuildStepState::Cached;
    } else if (rest == u"CANCELED"_s) {
        s.state = BuildStepState::Cancelled;
    } else if (rest == u"DONE"_s || rest.startsWith(u"DONE "_s)) {
        s.state = BuildStepState::Done;
        s.seconds = secondsOf(QStringView(rest).mid(5));
    } else if (rest.startsWith(u"ERROR"_s)) {
        s.state = BuildStepState::Error;
        s.error = rest.mid(rest.startsWith(u"ERROR: "_s) ? 7 : 5).trimmed();
    } else if (rest == s.name) {
        return false; // the header again, when output switches back to the step
    } else {
        // "0.412 fetch" is kept as "fetch", while "Get file" has no stamp and stays whole. A
        // stamped "0.412 ERROR" also ends up here as output, since it does not start with "ERROR".
        const qsizetype space = rest.indexOf(u' ');
        const bool stamped = space > 0 && isTimestamp(QStringView(rest).left(space));
        addOutput(s, stamped ? rest.mid(space + 1) : rest);
    }
    return true;
}

} // namespace moorline
