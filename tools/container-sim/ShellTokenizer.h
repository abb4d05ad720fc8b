#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

struct ShellToken {
    QString text;
    bool op = false; // ; && || | (a line break reads as ;)
};

// Splits shell text into words and operators, applying quotes, backslashes, comments and
// $-expansion: $NAME and ${NAME...} from environment, $0..$9, $@ and $* from positional, $? as 0.
QList<ShellToken> tokenizeShell(const QString &script, const QHash<QString, QString> &environment,
                                const QStringList &positional);

} // namespace sim
