#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// One instruction of a Dockerfile, continuation lines joined.
struct Instruction {
    int line = 0;     // where it starts, from 1
    QString keyword;  // upper case: RUN, COPY, ...
    QString argument; // the rest of the line as written
};

// A build stage: FROM <base> [AS <name>] and what follows it.
struct Stage {
    int index = 0;
    QString base; // as written (may hold $ARG references)
    QString name; // lower case; empty when unnamed
    Instruction from;
    QList<Instruction> body;
};

struct Dockerfile {
    QList<Instruction> globalArgs; // ARG lines before the first FROM
    QList<Stage> stages;
};

// Parses text like BuildKit's Dockerfile parser; on a syntax error returns false with its text
// ("dockerfile parse error on line 3: unknown instruction: FORM").
bool parseDockerfile(const QString &text, Dockerfile *out, QString *error);

// $NAME, ${NAME} and ${NAME:-default} replaced from values (unknown names become empty).
QString expandVariables(const QString &text, const QHash<QString, QString> &values);

// "K=V" -> (K, V); "K" -> (K, null) for an ARG without default.
QPair<QString, QString> splitAssignment(const QString &text);

// The words of an exec-form (["a", "b"]) or shell-form (sh -c "…") CMD/ENTRYPOINT.
QStringList commandWords(const QString &argument);

// KEY=VALUE pairs of ENV and LABEL (quotes removed); the old "ENV KEY VALUE" form as one pair.
QList<QPair<QString, QString>> keyValuePairs(const QString &argument);

} // namespace sim
