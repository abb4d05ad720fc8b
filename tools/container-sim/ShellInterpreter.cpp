#include "ShellInterpreter.h"

#include "RootDisk.h"
#include "ShellBuiltins.h"
#include "ShellTokenizer.h"

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// `exit` inside a script: ends the script (not the container's command) with its code.
struct ExitRequested {
    int code;
};

class Interpreter {
  public:
    explicit Interpreter(ContainerView &view) : m_view(view) {}

    ProcessResult result;

    int runArgv(const QStringList &argv, bool viaShell);

  private:
    ContainerView &m_view;
    QList<ShellToken> m_tokens;
    qsizetype m_pos = 0;

    bool atWord(const QString &word) const
    {
        return m_pos < m_tokens.size() && !m_tokens[m_pos].op && m_tokens[m_pos].text == word;
    }
    int runScript(const QString &script, const QStringList &positional);
    int runNested(const QString &script, const QStringList &positional);
    int runShell(const QString &name, const QStringList &args);
    int runList(const QStringList &stopWords, bool execute);
    int runCompound(bool execute);
    int runSimple(bool execute);
    void err(const QString &text) { result.err += text.toUtf8() + '\n'; }
    void writeToFile(const QString &target, const QByteArray &bytes, bool append);
};

// A file written outside the mounts lands on the container's own disk; output sent to a
// mounted path is dropped (the stand-in keeps no files in volumes or shared folders).
void Interpreter::writeToFile(const QString &target, const QByteArray &bytes, bool append)
{
    const QString path = cleanPath(target, m_view.workingDirectory);
    if (path == u"/dev/null"_s || !m_view.store)
        return;
    for (const MountRecord &mount : m_view.record->mounts()) {
        if (isUnder(path, mount.destination()))
            return;
    }
    writeRootDiskFile(*m_view.store, m_view.record->id(), path, QString::fromUtf8(bytes), append);
}

int Interpreter::runScript(const QString &script, const QStringList &positional)
{
    m_tokens = tokenizeShell(script, m_view.environment, positional);
    m_pos = 0;
    try {
        return runList({}, true);
    } catch (const ExitRequested &exit) {
        return exit.code;
    }
}

// A script run by a shell started from this one: its output is added to this one's.
int Interpreter::runNested(const QString &script, const QStringList &positional)
{
    Interpreter inner(m_view);
    const int code = inner.runScript(script, positional);
    result.out += inner.result.out;
    result.err += inner.result.err;
    return code;
}

// sh, bash, ash or dash: options first (-c, -l, -e, -x, grouped as -lc or apart as -l -c), then
// the -c text and its $0 $1..., or a script file and its arguments.
int Interpreter::runShell(const QString &name, const QStringList &args)
{
    qsizetype i = 0;
    bool command = false;
    while (i < args.size() && args[i].startsWith(u'-') && args[i].size() > 1) {
        command = command || args[i].contains(u'c');
        ++i;
    }
    if (command) {
        if (i >= args.size()) {
            err(name + u": -c: option requires an argument"_s);
            return 2;
        }
        const QStringList positional = args.mid(i + 1);
        return runNested(args[i], positional.isEmpty() ? QStringList{name} : positional);
    }
    if (i >= args.size())
        return 0; // an interactive shell without a terminal ends at once
    const QString text = fileText(m_view, cleanPath(args[i], m_view.workingDirectory));
    if (text.isNull()) {
        err(u"%1: 0: cannot open %2: No such file"_s.arg(name, args[i]));
        return 2;
    }
    return runNested(text, args.mid(i));
}

int Interpreter::runList(const QStringList &stopWords, bool execute)
{
    int status = 0;
    QString lastOp = u";"_s;
    while (m_pos < m_tokens.size()) {
        const ShellToken &token = m_tokens[m_pos];
        if (!token.op && stopWords.contains(token.text))
            break;
        if (token.op) { // empty command (";;" or a leading line break)
            ++m_pos;
            continue;
        }
        const bool run = execute && (lastOp == u";"_s || (lastOp == u"&&"_s && status == 0) ||
                                     (lastOp == u"||"_s && status != 0) || lastOp == u"|"_s);
        const int st = runCompound(run);
        if (run)
            status = st;
        if (m_pos < m_tokens.size() && m_tokens[m_pos].op) {
            lastOp = m_tokens[m_pos].text;
            ++m_pos;
        }
    }
    return status;
}

int Interpreter::runCompound(bool execute)
{
    if (!atWord(u"if"_s))
        return runSimple(execute);
    ++m_pos;
    const int condition = runList({u"then"_s}, execute);
    if (!atWord(u"then"_s))
        return 2;
    ++m_pos;
    int status = 0;
    const int body = runList({u"else"_s, u"elif"_s, u"fi"_s}, execute && condition == 0);
    if (execute && condition == 0)
        status = body;
    if (atWord(u"else"_s)) {
        ++m_pos;
        const int other = runList({u"fi"_s}, execute && condition != 0);
        if (execute && condition != 0)
            status = other;
    }
    if (atWord(u"fi"_s))
        ++m_pos;
    return status;
}

int Interpreter::runSimple(bool execute)
{
    QStringList argv;
    bool quietErr = false;
    QString target;
    bool append = false;
    while (m_pos < m_tokens.size() && !m_tokens[m_pos].op) {
        const QString &w = m_tokens[m_pos].text;
        if (w == u"2>/dev/null"_s || w == u"&>/dev/null"_s) {
            quietErr = true;
        } else if (w == u"2>"_s && m_pos + 1 < m_tokens.size()) {
            quietErr = true;
            ++m_pos;
        } else if (w == u">/dev/null"_s || w == u"2>&1"_s || w == u">&2"_s || w == u"1>&2"_s) {
            // Output redirections are accepted and ignored.
        } else if ((w == u">"_s || w == u">>"_s) && m_pos + 1 < m_tokens.size()) {
            ++m_pos;
            target = m_tokens[m_pos].text;
            append = w == u">>"_s;
        } else {
            argv.append(w);
        }
        ++m_pos;
    }
    if (!execute || argv.isEmpty())
        return 0;
    const QByteArray errBefore = result.err;
    const qsizetype outBefore = result.out.size();
    const int status = runArgv(argv, true);
    if (quietErr)
        result.err = errBefore;
    if (!target.isEmpty()) {
        writeToFile(target, result.out.mid(outBefore), append);
        result.out.truncate(outBefore);
    }
    return status;
}

int Interpreter::runArgv(const QStringList &argv, bool viaShell)
{
    const QString name = argv.first().section(u'/', -1);
    const QStringList args = argv.mid(1);
    if (name == u"sh"_s || name == u"bash"_s || name == u"ash"_s || name == u"dash"_s)
        return runShell(name, args);
    if (name == u"exit"_s) {
        if (!viaShell)
            return args.value(0).toInt();
        throw ExitRequested{args.value(0).toInt()};
    }
    if (const ShellBuiltin builtin = findBuiltin(name)) {
        ShellCall call{m_view, result};
        return builtin(call, args);
    }
    if (viaShell)
        err(u"sh: 1: %1: not found"_s.arg(argv.first()));
    else
        err(u"Error: failed to exec process: executable file '%1' not found in $PATH"_s.arg(argv.first()));
    return 127;
}

} // namespace

ProcessResult runInContainer(ContainerView &view, const QStringList &argv)
{
    Interpreter interpreter(view);
    interpreter.result.code = interpreter.runArgv(argv, false);
    return interpreter.result;
}

} // namespace sim
