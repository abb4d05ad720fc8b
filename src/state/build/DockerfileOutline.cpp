/*
 * Reads a Dockerfile just far enough to list its build arguments and named stages, and checks
 * image tags. The text passes through three steps: physical lines are joined into instructions,
 * each instruction is split into words, and the first word picks the reader that adds to the
 * outline. The tag check stands apart from this and works by one regular expression with a further
 * test on the host.
 */
#include "state/build/DockerfileOutline.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The instruction lines, continuations joined and comments dropped.
QStringList instructionLines(const QString &text)
{
    QStringList lines;
    QString pending;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Skipped without touching pending, so a comment between continued lines does not end the
        // instruction: "RUN a \", "# note", "b" still becomes one line.
        if (trimmed.startsWith(u'#'))
            continue;
        if (trimmed.endsWith(u'\\')) {
            pending += trimmed.chopped(1) + u' ';
            continue;
        }
        pending += trimmed;
        if (!pending.trimmed().isEmpty())
            lines.append(pending.trimmed());
        pending.clear();
    }
    // Text that ends in a continuation still gives its last instruction.
    if (!pending.trimmed().isEmpty())
        lines.append(pending.trimmed());
    return lines;
}

// The words of a line, split at spaces outside quotes; the quotes themselves are dropped.
QStringList words(const QString &line)
{
    QStringList result;
    QString word;
    // Kept apart from word, which may be empty inside a word: a lone "" counts as a word. For
    // example, ARG N="a b" X gives ARG, N=a b and X. An unclosed quote runs to the end of the
    // line.
    bool inWord = false;
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                result.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        result.append(word);
    return result;
}

void readArg(const QStringList &words, DockerfileOutline &outline)
{
    for (const QString &word : words) {
        // Split at the first "=", so A=b=c is A with the default b=c. "A=" has an empty default,
        // while "A" has none; hasDefault tells them apart.
        const qsizetype eq = word.indexOf(u'=');
        DockerfileArgument argument{eq < 0 ? word : word.left(eq), {}, eq >= 0};
        if (argument.hasDefault)
            argument.defaultValue = word.mid(eq + 1);
        static const QRegularExpression validName(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
        if (!validName.match(argument.name).hasMatch())
            continue;
        // The first declaration wins, so a bare ARG V repeated in a later stage does not wipe the
        // default from an earlier ARG V=1.
        const bool known = std::any_of(outline.arguments.cbegin(), outline.arguments.cend(),
                                       [&](const DockerfileArgument &a) { return a.name == argument.name; });
        if (!known)
            outline.arguments.append(argument);
    }
}

void readFrom(const QStringList &words, DockerfileOutline &outline)
{
    QStringList rest;
    for (const QString &word : words) {
        if (!word.startsWith(u"--"_s)) // --platform=…
            rest.append(word);
    }
    // With the flags gone, a named stage has three words: "FROM --platform=x alpine AS base"
    // leaves alpine, AS, base. A plain "FROM alpine" adds nothing.
    if (rest.size() == 3 && rest.at(1).compare(u"AS"_s, Qt::CaseInsensitive) == 0 &&
        !outline.stages.contains(rest.at(2)))
        outline.stages.append(rest.at(2));
}

} // namespace

DockerfileOutline readDockerfileOutline(const QString &text)
{
    DockerfileOutline outline;
    for (const QString &line : instructionLines(text)) {
        QStringList parts = words(line);
        if (parts.isEmpty())
            continue;
        const QString instruction = parts.takeFirst().toUpper();
        if (instruction == u"ARG"_s)
            readArg(parts, outline);
        else if (instruction == u"FROM"_s)
            readFrom(parts, outline);
    }
    return outline;
}

std::optional<QString> normalizedBuildTag(const QString &text)
{
    // host[:port]/path[:tag][@digest], the path's parts in lower case as the tool's reference
    // grammar has them.
    static const QRegularExpression grammar(
        u"^(?:(?<host>(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?)(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]*"
        "[a-zA-Z0-9])?)*(?::[0-9]+)?)/)?"
        "(?<path>[a-z0-9]+(?:(?:[._]|__|-+)[a-z0-9]+)*(?:/[a-z0-9]+(?:(?:[._]|__|-+)[a-z0-9]+)*)*)"
        "(?::(?<tag>[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}))?"
        "(?:@(?<digest>[a-z0-9]+:[a-fA-F0-9]{32,}))?$"_s);
    const QRegularExpressionMatch m = grammar.match(text);
    // The limit of 255 counts the text as given, before ":latest" is added.
    if (!m.hasMatch() || text.size() > 255)
        return std::nullopt;
    // Foo/bar matches with the host Foo but is refused here, while Foo.io/bar passes because the
    // dot marks a real host.
    const QString host = m.captured(u"host"_s);
    // A first part without "." or ":" and not "localhost" is part of the path, which must be
    // lower case.
    if (!host.isEmpty() && !host.contains(u'.') && !host.contains(u':') && host != u"localhost"_s &&
        host != host.toLower())
        return std::nullopt;
    // A digest already names the image, so it gets no tag. The port's colon is not taken for a
    // tag: localhost:5000/app becomes localhost:5000/app:latest.
    if (m.captured(u"tag"_s).isEmpty() && m.captured(u"digest"_s).isEmpty())
        return text + u":latest"_s;
    return text;
}

} // namespace moorline
