#include "Shell.h"

#include "Catalog.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

struct Token {
    QString text;
    bool op = false; // ; && || | or a line break
};

struct ExitRequested {
    int code;
};

// Splits shell text into words and operators, applying quotes and $-expansion.
QList<Token> tokenize(const QString &script, const ContainerView &view, const QStringList &positional)
{
    QList<Token> tokens;
    QString word;
    bool inWord = false;
    const auto flush = [&] {
        if (inWord)
            tokens.append({word, false});
        word.clear();
        inWord = false;
    };
    const auto expand = [&](qsizetype &i) {
        // At script[i] == '$'. Appends the value and leaves i on the last consumed character.
        const qsizetype n = script.size();
        if (i + 1 >= n) {
            word += u'$';
            return;
        }
        const QChar c = script[i + 1];
        if (c == u'@' || c == u'*') {
            word += positional.mid(1).join(u' ');
            ++i;
        } else if (c.isDigit()) {
            word += positional.value(c.digitValue());
            ++i;
        } else if (c == u'{') {
            const qsizetype close = script.indexOf(u'}', i + 2);
            const QString name = script.mid(i + 2, (close < 0 ? n : close) - i - 2);
            const QString plain = name.section(u':', 0, 0).section(u'#', 0, 0);
            word += view.environment.value(plain);
            i = close < 0 ? n - 1 : close;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            while (j < n && (script[j].isLetterOrNumber() || script[j] == u'_'))
                ++j;
            word += view.environment.value(script.mid(i + 1, j - i - 1));
            i = j - 1;
        } else if (c == u'?') {
            word += u'0';
            ++i;
        } else {
            word += u'$';
        }
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'\'') {
            inWord = true;
            const qsizetype close = script.indexOf(u'\'', i + 1);
            word += script.mid(i + 1, (close < 0 ? script.size() : close) - i - 1);
            i = close < 0 ? script.size() : close;
        } else if (c == u'"') {
            inWord = true;
            for (++i; i < script.size() && script[i] != u'"'; ++i) {
                if (script[i] == u'\\' && i + 1 < script.size() &&
                    QStringView(u"\"\\$`").contains(script[i + 1]))
                    word += script[++i];
                else if (script[i] == u'$')
                    expand(i);
                else
                    word += script[i];
            }
        } else if (c == u'\\' && i + 1 < script.size()) {
            inWord = true;
            if (script[i + 1] != u'\n')
                word += script[i + 1];
            ++i;
        } else if (c == u'$') {
            inWord = true;
            expand(i);
        } else if (c == u'#' && !inWord) {
            while (i < script.size() && script[i] != u'\n')
                ++i;
            --i;
        } else if (c == u';' || c == u'\n') {
            flush();
            tokens.append({u";"_s, true});
        } else if (c == u'&' && i + 1 < script.size() && script[i + 1] == u'&') {
            flush();
            tokens.append({u"&&"_s, true});
            ++i;
        } else if (c == u'|') {
            flush();
            const bool orOp = i + 1 < script.size() && script[i + 1] == u'|';
            tokens.append({orOp ? u"||"_s : u"|"_s, true});
            i += orOp ? 1 : 0;
        } else if (c.isSpace()) {
            flush();
        } else {
            inWord = true;
            word += c;
        }
    }
    flush();
    return tokens;
}

QString cleanPath(const QString &path, const QString &cwd)
{
    QString p = path.startsWith(u'/') ? path : cwd + u'/' + path;
    QStringList parts;
    for (const QString &part : p.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return u'/' + parts.join(u'/');
}

bool isUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

QString fileText(const ContainerView &view, const QString &path)
{
    const QString host = mountedHostFile(*view.record, path);
    if (!host.isNull()) {
        QFile file(host);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
        return {};
    }
    return imageFile(view.image, path);
}

bool isFile(const ContainerView &view, const QString &path)
{
    const QString host = mountedHostFile(*view.record, path);
    if (!host.isNull())
        return QFileInfo(host).isFile();
    return !imageFile(view.image, path).isNull();
}

bool isDirectory(const ContainerView &view, const QString &path)
{
    if (isFile(view, path))
        return false;
    static const QStringList standard{
        u"/"_s,    u"/bin"_s,  u"/etc"_s,       u"/tmp"_s,           u"/usr"_s,
        u"/var"_s, u"/root"_s, u"/usr/local"_s, u"/usr/local/bin"_s, u"/home"_s};
    if (standard.contains(path) || path == view.workingDirectory)
        return true;
    for (const MountRecord &mount : view.record->mounts()) {
        if (isUnder(mount.destination(), path))
            return true;
    }
    const QJsonObject owners = view.image.value(u"owners"_s).toObject();
    for (auto it = owners.begin(); it != owners.end(); ++it) {
        if (isUnder(it.key(), path))
            return true;
    }
    const QJsonObject files = view.image.value(u"files"_s).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().startsWith(path + u'/'))
            return true;
    }
    return false;
}

QString idLine(const ContainerView &view, int uid, int gid)
{
    const auto named = [](int id, const QString &name) {
        return name.isEmpty() ? QString::number(id) : u"%1(%2)"_s.arg(id).arg(name);
    };
    const QString group = named(gid, groupName(view.image, gid));
    return u"uid=%1 gid=%2 groups=%2"_s.arg(named(uid, userName(view.image, uid)), group);
}

class Interpreter {
  public:
    explicit Interpreter(ContainerView &view) : m_view(view) {}

    ProcessResult result;

    int runArgv(const QStringList &argv, bool viaShell);
    int runScript(const QString &script, const QStringList &positional);

  private:
    ContainerView &m_view;
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    QStringList m_positional;

    bool atWord(const QString &word) const
    {
        return m_pos < m_tokens.size() && !m_tokens[m_pos].op && m_tokens[m_pos].text == word;
    }
    int runList(const QStringList &stopWords, bool execute);
    int runCompound(bool execute);
    int runSimple(bool execute);

    int cmdId(const QStringList &args);
    int cmdStat(const QStringList &args);
    int cmdChown(const QStringList &args);
    int cmdTest(QStringList args);
    void err(const QString &text) { result.err += text.toUtf8() + '\n'; }
    void out(const QString &text) { result.out += text.toUtf8() + '\n'; }
};

int Interpreter::runScript(const QString &script, const QStringList &positional)
{
    m_tokens = tokenize(script, m_view, positional);
    m_positional = positional;
    m_pos = 0;
    try {
        return runList({}, true);
    } catch (const ExitRequested &exit) {
        return exit.code;
    }
}

int Interpreter::runList(const QStringList &stopWords, bool execute)
{
    int status = 0;
    QString lastOp = u";"_s;
    while (m_pos < m_tokens.size()) {
        const Token &token = m_tokens[m_pos];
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
        } else {
            argv.append(w);
        }
        ++m_pos;
    }
    if (!execute || argv.isEmpty())
        return 0;
    const QByteArray errBefore = result.err;
    const int status = runArgv(argv, true);
    if (quietErr)
        result.err = errBefore;
    return status;
}

int Interpreter::runArgv(const QStringList &argv, bool viaShell)
{
    const QString name = argv.first().section(u'/', -1);
    const QStringList args = argv.mid(1);
    if (name == u"sh"_s || name == u"bash"_s || name == u"ash"_s || name == u"dash"_s) {
        // Options before the script: -c, -l, -e, -x, grouped (-lc) or apart (-l -c).
        qsizetype i = 0;
        bool command = false;
        while (i < args.size() && args[i].startsWith(u'-') && args[i].size() > 1) {
            command = command || args[i].contains(u'c');
            ++i;
        }
        if (!command) {
            if (i < args.size()) {
                const QString text = fileText(m_view, cleanPath(args[i], m_view.workingDirectory));
                if (text.isNull()) {
                    err(u"%1: 0: cannot open %2: No such file"_s.arg(name, args[i]));
                    return 2;
                }
                Interpreter inner(m_view);
                const int code = inner.runScript(text, args.mid(i));
                result.out += inner.result.out;
                result.err += inner.result.err;
                return code;
            }
            return 0; // an interactive shell without a terminal ends at once
        }
        if (i >= args.size()) {
            err(name + u": -c: option requires an argument"_s);
            return 2;
        }
        Interpreter inner(m_view);
        const int code =
            inner.runScript(args[i], args.mid(i + 1).isEmpty() ? QStringList{name} : args.mid(i + 1));
        result.out += inner.result.out;
        result.err += inner.result.err;
        return code;
    }
    if (name == u"id"_s)
        return cmdId(args);
    if (name == u"whoami"_s) {
        const QString user = userName(m_view.image, m_view.uid);
        if (user.isEmpty()) {
            err(u"whoami: unknown uid %1"_s.arg(m_view.uid));
            return 1;
        }
        out(user);
        return 0;
    }
    if (name == u"stat"_s)
        return cmdStat(args);
    if (name == u"chown"_s)
        return cmdChown(args);
    if (name == u"test"_s || name == u"["_s)
        return cmdTest(args);
    if (name == u"true"_s || name == u":"_s || name == u"set"_s || name == u"export"_s ||
        name == u"mkdir"_s || name == u"chmod"_s || name == u"sleep"_s || name == u"umask"_s ||
        name == u"cd"_s)
        return 0;
    if (name == u"false"_s)
        return 1;
    if (name == u"exit"_s) {
        if (!viaShell)
            return args.value(0).toInt();
        throw ExitRequested{args.value(0).toInt()};
    }
    if (name == u"echo"_s) {
        if (args.value(0) == u"-n"_s)
            result.out += args.mid(1).join(u' ').toUtf8();
        else
            out(args.join(u' '));
        return 0;
    }
    if (name == u"pwd"_s) {
        out(m_view.workingDirectory);
        return 0;
    }
    if (name == u"hostname"_s) {
        const QJsonArray nets = m_view.record->networks();
        out(nets.isEmpty()
                ? m_view.record->id()
                : nets.first().toObject().value(u"options"_s).toObject().value(u"hostname"_s).toString());
        return 0;
    }
    if (name == u"uname"_s) {
        if (args.contains(u"-m"_s))
            out(u"aarch64"_s);
        else if (args.contains(u"-a"_s))
            out(u"Linux container 6.18.15 #1 SMP aarch64 GNU/Linux"_s);
        else
            out(u"Linux"_s);
        return 0;
    }
    if (name == u"env"_s || name == u"printenv"_s) {
        if (!args.isEmpty()) {
            if (!m_view.environment.contains(args.first()))
                return 1;
            out(m_view.environment.value(args.first()));
            return 0;
        }
        QStringList lines;
        for (auto it = m_view.environment.begin(); it != m_view.environment.end(); ++it)
            lines.append(it.key() + u'=' + it.value());
        lines.sort();
        for (const QString &line : lines)
            out(line);
        return 0;
    }
    if (name == u"cat"_s) {
        int status = 0;
        for (const QString &arg : args) {
            const QString path = cleanPath(arg, m_view.workingDirectory);
            const QString text = fileText(m_view, path);
            if (text.isNull()) {
                err(u"cat: %1: %2"_s.arg(arg, isDirectory(m_view, path) ? u"Is a directory"_s
                                                                        : u"No such file or directory"_s));
                status = 1;
                continue;
            }
            result.out += text.toUtf8();
        }
        return status;
    }
    if (viaShell) {
        err(u"sh: 1: %1: not found"_s.arg(argv.first()));
        return 127;
    }
    err(u"Error: failed to exec process: executable file '%1' not found in $PATH"_s.arg(argv.first()));
    return 127;
}

int Interpreter::cmdId(const QStringList &args)
{
    QString mode;
    bool names = false;
    QString user;
    for (const QString &a : args) {
        if (a.startsWith(u'-') && a.size() > 1) {
            for (const QChar c : a.mid(1)) {
                if (c == u'u' || c == u'g' || c == u'G')
                    mode = c;
                else if (c == u'n')
                    names = true;
                else {
                    err(u"id: invalid option -- '%1'"_s.arg(c));
                    return 1;
                }
            }
        } else {
            user = a;
        }
    }
    int uid = m_view.uid;
    int gid = m_view.gid;
    if (!user.isEmpty() && !lookupUser(m_view.image, user, &uid, &gid)) {
        err(u"id: '%1': no such user"_s.arg(user));
        return 1;
    }
    if (mode.isEmpty()) {
        out(idLine(m_view, uid, gid));
        return 0;
    }
    const int value = mode == u"u"_s ? uid : gid;
    if (names) {
        const QString n = mode == u"u"_s ? userName(m_view.image, value) : groupName(m_view.image, value);
        out(n.isEmpty() ? QString::number(value) : n);
    } else {
        out(QString::number(value));
    }
    return 0;
}

int Interpreter::cmdStat(const QStringList &args)
{
    QString format;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == u"-c"_s || a == u"--format"_s || a == u"--printf"_s) && i + 1 < args.size())
            format = args[++i];
        else if (a.startsWith(u"--format="_s) || a.startsWith(u"--printf="_s))
            format = a.section(u'=', 1);
        else if (a.startsWith(u"-c"_s) && a.size() > 2)
            format = a.mid(2);
        else if (a == u"-L"_s || a == u"-t"_s)
            continue;
        else
            paths.append(a);
    }
    if (paths.isEmpty()) {
        err(u"stat: missing operand"_s);
        return 1;
    }
    int status = 0;
    for (const QString &p : paths) {
        const QString path = cleanPath(p, m_view.workingDirectory);
        const QString owner =
            (isFile(m_view, path) || isDirectory(m_view, path)) ? ownerOf(m_view, path) : QString();
        if (owner.isNull()) {
            err(u"stat: cannot statx '%1': No such file or directory"_s.arg(p));
            status = 1;
            continue;
        }
        const int uid = owner.section(u':', 0, 0).toInt();
        const int gid = owner.section(u':', 1).toInt();
        if (format.isEmpty()) {
            out(u"  File: %1\nAccess: (0755/drwxr-xr-x)  Uid: (%2/%3)   Gid: (%4/%5)"_s.arg(p)
                    .arg(uid)
                    .arg(userName(m_view.image, uid))
                    .arg(gid)
                    .arg(groupName(m_view.image, gid)));
            continue;
        }
        QString text;
        for (qsizetype i = 0; i < format.size(); ++i) {
            if (format[i] != u'%' || i + 1 >= format.size()) {
                text += format[i];
                continue;
            }
            const QChar f = format[++i];
            if (f == u'u')
                text += QString::number(uid);
            else if (f == u'g')
                text += QString::number(gid);
            else if (f == u'U')
                text += userName(m_view.image, uid).isEmpty() ? u"UNKNOWN"_s : userName(m_view.image, uid);
            else if (f == u'G')
                text += groupName(m_view.image, gid).isEmpty() ? u"UNKNOWN"_s : groupName(m_view.image, gid);
            else if (f == u'n')
                text += p;
            else if (f == u'a')
                text += isFile(m_view, path) ? u"755"_s : u"755"_s;
            else if (f == u'A')
                text += isFile(m_view, path) ? u"-rwxr-xr-x"_s : u"drwxr-xr-x"_s;
            else if (f == u'F')
                text += isFile(m_view, path) ? u"regular file"_s : u"directory"_s;
            else if (f == u'%')
                text += u'%';
            else
                text += u'?';
        }
        out(text);
    }
    return status;
}

int Interpreter::cmdChown(const QStringList &args)
{
    bool recursive = false;
    QStringList operands;
    for (const QString &a : args) {
        if (a.startsWith(u'-') && a.size() > 1) {
            if (a.contains(u'R') || a == u"--recursive"_s)
                recursive = true;
            continue;
        }
        operands.append(a);
    }
    if (operands.size() < 2) {
        err(operands.isEmpty() ? u"chown: missing operand"_s
                               : u"chown: missing operand after '%1'"_s.arg(operands[0]));
        return 1;
    }
    const QString spec = operands.takeFirst();
    int uid = -1;
    int gid = -1;
    const QString userPart = spec.section(u':', 0, 0);
    const QString groupPart = spec.contains(u':') ? spec.section(u':', 1) : QString();
    int dummy = 0;
    if (!userPart.isEmpty() && !lookupUser(m_view.image, userPart, &uid, &dummy)) {
        err(u"chown: invalid user: '%1'"_s.arg(spec));
        return 1;
    }
    if (!groupPart.isEmpty()) {
        bool numeric = false;
        gid = groupPart.toInt(&numeric);
        if (!numeric && !lookupUser(m_view.image, groupPart, &dummy, &gid)) {
            err(u"chown: invalid group: '%1'"_s.arg(spec));
            return 1;
        }
    }
    int status = 0;
    QJsonObject ownership = m_view.record->ownership();
    for (const QString &operand : operands) {
        const QString path = cleanPath(operand, m_view.workingDirectory);
        if (!isFile(m_view, path) && !isDirectory(m_view, path)) {
            err(u"chown: cannot access '%1': No such file or directory"_s.arg(operand));
            status = 1;
            continue;
        }
        if (m_view.uid != 0 || isOnBindMount(*m_view.record, path, recursive)) {
            err(u"chown: changing ownership of '%1': Operation not permitted"_s.arg(operand));
            status = 1;
            continue;
        }
        const QString current = ownerOf(m_view, path);
        const QString owner = u"%1:%2"_s.arg(uid >= 0 ? uid : current.section(u':', 0, 0).toInt())
                                  .arg(gid >= 0 ? gid : current.section(u':', 1).toInt());
        if (recursive) {
            for (const QString &key : ownership.keys()) {
                if (isUnder(key, path))
                    ownership.insert(key, owner);
            }
        }
        ownership.insert(path, owner);
        // A volume keeps the owner of its root across containers.
        for (const MountRecord &mount : m_view.record->mounts()) {
            if (mount.isVolume() && mount.destination() == path)
                setVolumeOwner(*m_view.store, mount.volumeName(), owner);
        }
    }
    m_view.record->setOwnership(ownership);
    return status;
}

int Interpreter::cmdTest(QStringList args)
{
    if (!args.isEmpty() && args.last() == u"]"_s)
        args.removeLast();
    bool negate = false;
    if (!args.isEmpty() && args.first() == u"!"_s) {
        negate = true;
        args.removeFirst();
    }
    bool truth = false;
    if (args.size() == 2) {
        const QString path = cleanPath(args[1], m_view.workingDirectory);
        if (args[0] == u"-f"_s || args[0] == u"-x"_s || args[0] == u"-r"_s || args[0] == u"-s"_s)
            truth = isFile(m_view, path);
        else if (args[0] == u"-d"_s)
            truth = isDirectory(m_view, path);
        else if (args[0] == u"-e"_s)
            truth = isFile(m_view, path) || isDirectory(m_view, path);
        else if (args[0] == u"-z"_s)
            truth = args[1].isEmpty();
        else if (args[0] == u"-n"_s)
            truth = !args[1].isEmpty();
    } else if (args.size() == 3) {
        if (args[1] == u"="_s || args[1] == u"=="_s)
            truth = args[0] == args[2];
        else if (args[1] == u"!="_s)
            truth = args[0] != args[2];
        else if (args[1] == u"-eq"_s)
            truth = args[0].toLongLong() == args[2].toLongLong();
        else if (args[1] == u"-ne"_s)
            truth = args[0].toLongLong() != args[2].toLongLong();
    } else if (args.size() == 1) {
        truth = !args[0].isEmpty();
    }
    return (truth != negate) ? 0 : 1;
}

} // namespace

ProcessResult runInContainer(ContainerView &view, const QStringList &argv)
{
    Interpreter interpreter(view);
    try {
        interpreter.result.code = interpreter.runArgv(argv, false);
    } catch (const ExitRequested &exit) {
        interpreter.result.code = exit.code;
    }
    return interpreter.result;
}

QString ownerOf(const ContainerView &view, const QString &path)
{
    const QJsonObject ownership = view.record->ownership();
    if (ownership.contains(path))
        return ownership.value(path).toString();
    for (const MountRecord &mount : view.record->mounts()) {
        if (mount.destination() != path)
            continue;
        if (mount.isVolume()) {
            const QString owner = volumeOwner(*view.store, mount.volumeName());
            return owner.isEmpty() ? u"0:0"_s : owner;
        }
        if (mount.isBind()) {
            const QFileInfo host(mount.source());
            return u"%1:%2"_s.arg(host.ownerId()).arg(host.groupId());
        }
        return u"0:0"_s;
    }
    const QJsonObject owners = view.image.value(u"owners"_s).toObject();
    if (owners.contains(path))
        return owners.value(path).toString();
    return u"0:0"_s;
}

bool isOnBindMount(const ContainerRecord &record, const QString &path, bool recursive)
{
    for (const MountRecord &mount : record.mounts()) {
        if (!mount.isBind())
            continue;
        const QString destination = mount.destination();
        if (isUnder(path, destination) || (recursive && isUnder(destination, path)))
            return true;
    }
    return false;
}

QString mountedHostFile(const ContainerRecord &record, const QString &containerPath)
{
    for (const MountRecord &mount : record.mounts()) {
        if (mount.destination() == containerPath && mount.isBind()) {
            const QString source = mount.source();
            if (QFileInfo(source).isFile())
                return source;
        }
    }
    return {};
}

QStringList chownTargets(const QString &script)
{
    QStringList targets;
    for (const QString &line : script.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'#') || !trimmed.contains(u"chown"_s))
            continue;
        const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
        const qsizetype at = words.indexOf(u"chown"_s);
        for (qsizetype i = at + 1; at >= 0 && i < words.size(); ++i) {
            QString w = words[i];
            w.remove(u'\'');
            w.remove(u'"');
            if (w.startsWith(u'/'))
                targets.append(w);
        }
    }
    return targets;
}

} // namespace sim
