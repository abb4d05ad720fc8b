#include "state/containers/EntrypointScriptText.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

const QString passThroughEntrypointScript = u"#!/usr/bin/env bash\nset -e\nexec \"$@\""_s;

QString entrypointProbeScript()
{
    QStringList checks;
    for (const char *path : {"/usr/local/bin/entrypoint.sh", "/entrypoint.sh", "/docker-entrypoint.sh"}) {
        const QString p = QString::fromLatin1(path);
        checks.append(u"if [ -f %1 ]; then cat %1; exit 0; fi"_s.arg(p));
    }
    return checks.join(u"; "_s) + u"; exit 1"_s;
}

QString patchedEntrypointScript(const QString &original)
{
    QStringList kept;
    for (const QString &line : original.split(u'\n')) {
        const QString lower = line.toLower();
        if (!lower.contains(u"chown") && !lower.contains(u"chgrp"))
            kept.append(line);
    }
    QString script = kept.join(u'\n');
    if (!script.startsWith(u"#!"))
        script.prepend(u"#!/usr/bin/env bash\nset -e\n\n"_s);
    return script;
}

} // namespace moorline
