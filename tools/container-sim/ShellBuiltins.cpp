#include "ShellBuiltins.h"

#include "Catalog.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// --- id and whoami ----------------------------------------------------------

QString idLine(const ContainerView &view, int uid, int gid)
{
    const auto named = [](int id, const QString &name) {
        return name.isEmpty() ? QString::number(id) : u"%1(%2)"_s.arg(id).arg(name);
    };
    const QString group = named(gid, groupName(view.image, gid));
    return u"uid=%1 gid=%2 groups=%2"_s.arg(named(uid, userName(view.image, uid)), group);
}

int builtinId(ShellCall &call, const QStringList &args)
{
    QString mode;
    bool names = false;
    QString user;
    for (const QString &a : args) {
        if (!a.startsWith(u'-') || a.size() == 1) {
            user = a;
            continue;
        }
        for (const QChar c : a.mid(1)) {
            if (c == u'u' || c == u'g' || c == u'G') {
                mode = c;
            } else if (c == u'n') {
                names = true;
            } else {
                call.err(u"id: invalid option -- '%1'"_s.arg(c));
                return 1;
            }
        }
    }
    const QJsonObject &image = call.view.image;
    int uid = call.view.uid;
    int gid = call.view.gid;
    if (!user.isEmpty() && !lookupUser(image, user, &uid, &gid)) {
        call.err(u"id: '%1': no such user"_s.arg(user));
        return 1;
    }
    if (mode.isEmpty()) {
        call.out(idLine(call.view, uid, gid));
        return 0;
    }
    const int value = mode == u"u"_s ? uid : gid;
    const QString name = !names           ? QString()
                         : mode == u"u"_s ? userName(image, value)
                                          : groupName(image, value);
    call.out(name.isEmpty() ? QString::number(value) : name);
    return 0;
}

int builtinWhoami(ShellCall &call, const QStringList &)
{
    const QString user = userName(call.view.image, call.view.uid);
    if (user.isEmpty()) {
        call.err(u"whoami: unknown uid %1"_s.arg(call.view.uid));
        return 1;
    }
    call.out(user);
    return 0;
}

// --- stat -------------------------------------------------------------------

// The text of a stat format (%u %g %U %G %n %a %A %F %%) for one path.
QString statText(const ContainerView &view, const QString &format, const QString &typed, const QString &path,
                 int uid, int gid)
{
    const bool file = isFile(view, path);
    const QString user = userName(view.image, uid);
    const QString group = groupName(view.image, gid);
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            text += format[i];
            continue;
        }
        switch (format[++i].unicode()) {
        case 'u':
            text += QString::number(uid);
            break;
        case 'g':
            text += QString::number(gid);
            break;
        case 'U':
            text += user.isEmpty() ? u"UNKNOWN"_s : user;
            break;
        case 'G':
            text += group.isEmpty() ? u"UNKNOWN"_s : group;
            break;
        case 'n':
            text += typed;
            break;
        case 'a':
            text += u"755"_s;
            break;
        case 'A':
            text += file ? u"-rwxr-xr-x"_s : u"drwxr-xr-x"_s;
            break;
        case 'F':
            text += file ? u"regular file"_s : u"directory"_s;
            break;
        case '%':
            text += u'%';
            break;
        default:
            text += u'?';
        }
    }
    return text;
}

int builtinStat(ShellCall &call, const QStringList &args)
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
        else if (a != u"-L"_s && a != u"-t"_s)
            paths.append(a);
    }
    if (paths.isEmpty()) {
        call.err(u"stat: missing operand"_s);
        return 1;
    }
    const ContainerView &view = call.view;
    int status = 0;
    for (const QString &p : paths) {
        const QString path = cleanPath(p, view.workingDirectory);
        const QString owner =
            (isFile(view, path) || isDirectory(view, path)) ? ownerOf(view, path) : QString();
        if (owner.isNull()) {
            call.err(u"stat: cannot statx '%1': No such file or directory"_s.arg(p));
            status = 1;
            continue;
        }
        const int uid = owner.section(u':', 0, 0).toInt();
        const int gid = owner.section(u':', 1).toInt();
        if (format.isEmpty())
            call.out(u"  File: %1\nAccess: (0755/drwxr-xr-x)  Uid: (%2/%3)   Gid: (%4/%5)"_s.arg(p)
                         .arg(uid)
                         .arg(userName(view.image, uid))
                         .arg(gid)
                         .arg(groupName(view.image, gid)));
        else
            call.out(statText(view, format, p, path, uid, gid));
    }
    return status;
}

// --- test -------------------------------------------------------------------

bool testTruth(const ContainerView &view, const QStringList &args)
{
    if (args.size() == 1)
        return !args[0].isEmpty();
    if (args.size() == 2) {
        const QString &op = args[0];
        const QString path = cleanPath(args[1], view.workingDirectory);
        if (op == u"-f"_s || op == u"-x"_s || op == u"-r"_s || op == u"-s"_s)
            return isFile(view, path);
        if (op == u"-d"_s)
            return isDirectory(view, path);
        if (op == u"-e"_s)
            return isFile(view, path) || isDirectory(view, path);
        if (op == u"-z"_s)
            return args[1].isEmpty();
        return op == u"-n"_s && !args[1].isEmpty();
    }
    if (args.size() == 3) {
        const QString &op = args[1];
        if (op == u"="_s || op == u"=="_s)
            return args[0] == args[2];
        if (op == u"!="_s)
            return args[0] != args[2];
        if (op == u"-eq"_s)
            return args[0].toLongLong() == args[2].toLongLong();
        return op == u"-ne"_s && args[0].toLongLong() != args[2].toLongLong();
    }
    return false;
}

int builtinTest(ShellCall &call, const QStringList &arguments)
{
    QStringList args = arguments;
    if (!args.isEmpty() && args.last() == u"]"_s)
        args.removeLast();
    const bool negate = !args.isEmpty() && args.first() == u"!"_s;
    if (negate)
        args.removeFirst();
    return testTruth(call.view, args) != negate ? 0 : 1;
}

// --- the small ones ---------------------------------------------------------

int builtinTrue(ShellCall &, const QStringList &)
{
    return 0;
}

int builtinFalse(ShellCall &, const QStringList &)
{
    return 1;
}

int builtinEcho(ShellCall &call, const QStringList &args)
{
    if (args.value(0) == u"-n"_s)
        call.result.out += args.mid(1).join(u' ').toUtf8();
    else
        call.out(args.join(u' '));
    return 0;
}

int builtinPwd(ShellCall &call, const QStringList &)
{
    call.out(call.view.workingDirectory);
    return 0;
}

int builtinHostname(ShellCall &call, const QStringList &)
{
    const QJsonArray networks = call.view.record->networks();
    call.out(
        networks.isEmpty()
            ? call.view.record->id()
            : networks.first().toObject().value(u"options"_s).toObject().value(u"hostname"_s).toString());
    return 0;
}

int builtinUname(ShellCall &call, const QStringList &args)
{
    if (args.contains(u"-m"_s))
        call.out(u"aarch64"_s);
    else if (args.contains(u"-a"_s))
        call.out(u"Linux container 6.18.15 #1 SMP aarch64 GNU/Linux"_s);
    else
        call.out(u"Linux"_s);
    return 0;
}

int builtinEnv(ShellCall &call, const QStringList &args)
{
    const QHash<QString, QString> &environment = call.view.environment;
    if (!args.isEmpty()) {
        if (!environment.contains(args.first()))
            return 1;
        call.out(environment.value(args.first()));
        return 0;
    }
    QStringList lines;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        lines.append(it.key() + u'=' + it.value());
    lines.sort();
    for (const QString &line : lines)
        call.out(line);
    return 0;
}

int builtinCat(ShellCall &call, const QStringList &args)
{
    int status = 0;
    for (const QString &arg : args) {
        const QString path = cleanPath(arg, call.view.workingDirectory);
        const QString text = fileText(call.view, path);
        if (text.isNull()) {
            call.err(u"cat: %1: %2"_s.arg(
                arg, isDirectory(call.view, path) ? u"Is a directory"_s : u"No such file or directory"_s));
            status = 1;
            continue;
        }
        call.result.out += text.toUtf8();
    }
    return status;
}

} // namespace

ShellBuiltin findBuiltin(const QString &name)
{
    static const QHash<QString, ShellBuiltin> builtins{{u"id"_s, builtinId},
                                                       {u"whoami"_s, builtinWhoami},
                                                       {u"stat"_s, builtinStat},
                                                       {u"chown"_s, builtinChown},
                                                       {u"test"_s, builtinTest},
                                                       {u"["_s, builtinTest},
                                                       {u"true"_s, builtinTrue},
                                                       {u":"_s, builtinTrue},
                                                       {u"set"_s, builtinTrue},
                                                       {u"export"_s, builtinTrue},
                                                       {u"mkdir"_s, builtinTrue},
                                                       {u"chmod"_s, builtinTrue},
                                                       {u"sleep"_s, builtinTrue},
                                                       {u"umask"_s, builtinTrue},
                                                       {u"cd"_s, builtinTrue},
                                                       {u"false"_s, builtinFalse},
                                                       {u"echo"_s, builtinEcho},
                                                       {u"pwd"_s, builtinPwd},
                                                       {u"hostname"_s, builtinHostname},
                                                       {u"uname"_s, builtinUname},
                                                       {u"env"_s, builtinEnv},
                                                       {u"printenv"_s, builtinEnv},
                                                       {u"cat"_s, builtinCat}};
    return builtins.value(name);
}

} // namespace sim
