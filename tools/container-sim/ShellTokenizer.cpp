#include "ShellTokenizer.h"

using namespace Qt::StringLiterals;

namespace sim {

namespace {

class Tokenizer {
  public:
    Tokenizer(const QString &script, const QHash<QString, QString> &environment,
              const QStringList &positional)
        : m_script(script), m_environment(environment), m_positional(positional)
    {
    }

    QList<ShellToken> run()
    {
        for (m_i = 0; m_i < m_script.size(); ++m_i)
            step();
        flush();
        return m_tokens;
    }

  private:
    const QString &m_script;
    const QHash<QString, QString> &m_environment;
    const QStringList &m_positional;
    QList<ShellToken> m_tokens;
    QString m_word;
    bool m_inWord = false;
    qsizetype m_i = 0; // the character being read; each step leaves it on the last one it used

    bool nextIs(QChar c) const { return m_i + 1 < m_script.size() && m_script[m_i + 1] == c; }

    void step()
    {
        const QChar c = m_script[m_i];
        if (c == u'\'') {
            singleQuoted();
        } else if (c == u'"') {
            doubleQuoted();
        } else if (c == u'\\' && m_i + 1 < m_script.size()) {
            m_inWord = true;
            if (m_script[m_i + 1] != u'\n')
                m_word += m_script[m_i + 1];
            ++m_i;
        } else if (c == u'$') {
            m_inWord = true;
            expand();
        } else if (c == u'#' && !m_inWord) {
            while (m_i < m_script.size() && m_script[m_i] != u'\n')
                ++m_i;
            --m_i; // the line break still ends the command
        } else if (c == u';' || c == u'\n') {
            operatorToken(u";"_s);
        } else if (c == u'&' && nextIs(u'&')) {
            operatorToken(u"&&"_s);
        } else if (c == u'|') {
            operatorToken(nextIs(u'|') ? u"||"_s : u"|"_s);
        } else if (c.isSpace()) {
            flush();
        } else {
            m_inWord = true;
            m_word += c;
        }
    }

    void flush()
    {
        if (m_inWord)
            m_tokens.append({m_word, false});
        m_word.clear();
        m_inWord = false;
    }

    void operatorToken(const QString &op)
    {
        flush();
        m_tokens.append({op, true});
        m_i += op.size() - 1;
    }

    void singleQuoted()
    {
        m_inWord = true;
        const qsizetype close = m_script.indexOf(u'\'', m_i + 1);
        m_word += m_script.mid(m_i + 1, (close < 0 ? m_script.size() : close) - m_i - 1);
        m_i = close < 0 ? m_script.size() : close;
    }

    void doubleQuoted()
    {
        m_inWord = true;
        for (++m_i; m_i < m_script.size() && m_script[m_i] != u'"'; ++m_i) {
            if (m_script[m_i] == u'\\' && m_i + 1 < m_script.size() &&
                QStringView(u"\"\\$`").contains(m_script[m_i + 1]))
                m_word += m_script[++m_i];
            else if (m_script[m_i] == u'$')
                expand();
            else
                m_word += m_script[m_i];
        }
    }

    // At a '$': appends its value.
    void expand()
    {
        const qsizetype n = m_script.size();
        const QChar c = m_i + 1 < n ? m_script[m_i + 1] : QChar();
        if (c == u'@' || c == u'*') {
            m_word += m_positional.mid(1).join(u' ');
            ++m_i;
        } else if (c.isDigit()) {
            m_word += m_positional.value(c.digitValue());
            ++m_i;
        } else if (c == u'{') {
            const qsizetype close = m_script.indexOf(u'}', m_i + 2);
            const QString name = m_script.mid(m_i + 2, (close < 0 ? n : close) - m_i - 2);
            m_word += m_environment.value(name.section(u':', 0, 0).section(u'#', 0, 0));
            m_i = close < 0 ? n - 1 : close;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = m_i + 1;
            while (j < n && (m_script[j].isLetterOrNumber() || m_script[j] == u'_'))
                ++j;
            m_word += m_environment.value(m_script.mid(m_i + 1, j - m_i - 1));
            m_i = j - 1;
        } else if (c == u'?') {
            m_word += u'0';
            ++m_i;
        } else {
            m_word += u'$'; // a lone '$', also at the end of the text
        }
    }
};

} // namespace

QList<ShellToken> tokenizeShell(const QString &script, const QHash<QString, QString> &environment,
                                const QStringList &positional)
{
    return Tokenizer(script, environment, positional).run();
}

} // namespace sim
