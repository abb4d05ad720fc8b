#include "state/run/HomePaths.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace moorline {

QString expandHome(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString expandHomeInVolume(const QString &spec)
{
    // The tool drops leading colons before it reads the host side.
    qsizetype start = 0;
    while (start < spec.size() && spec.at(start) == u':')
        ++start;
    const qsizetype colon = spec.indexOf(u':', start);
    if (colon < 0)
        return spec;
    return spec.left(start) + expandHome(spec.mid(start, colon - start)) + spec.mid(colon);
}

QString expandHomeInMount(const QString &spec)
{
    QStringList directives = spec.split(u',');
    for (QString &directive : directives) {
        const qsizetype equals = directive.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = directive.left(equals).trimmed().toLower();
        if (key == u"source" || key == u"src")
            directive = directive.left(equals + 1) + expandHome(directive.mid(equals + 1));
    }
    return directives.join(u',');
}

QStringList expandHomeInMountOptions(QStringList arguments, qsizetype end)
{
    end = std::min(end, arguments.size());
    for (qsizetype i = 0; i < end; ++i) {
        QString &argument = arguments[i];
        if ((argument == u"-v" || argument == u"--volume") && i + 1 < end) {
            ++i;
            arguments[i] = expandHomeInVolume(arguments.at(i));
        } else if (argument == u"--mount" && i + 1 < end) {
            ++i;
            arguments[i] = expandHomeInMount(arguments.at(i));
        } else if (argument.startsWith(u"--volume=")) {
            argument = u"--volume="_s + expandHomeInVolume(argument.mid(9));
        } else if (argument.startsWith(u"--mount=")) {
            argument = u"--mount="_s + expandHomeInMount(argument.mid(8));
        } else if (argument.startsWith(u"-v") && !argument.startsWith(u"--")) {
            argument = u"-v"_s + expandHomeInVolume(argument.mid(2));
        }
    }
    return arguments;
}

} // namespace moorline
