#pragma once

#include <QSet>
#include <QString>

// What each generation of the settings writer stores; shared by the writer and the test that reads it back.
namespace moorline::test {

inline QSet<QString> generationSet(qint64 generation, int size)
{
    QSet<QString> set;
    for (int i = 0; i < size; ++i)
        set.insert(QStringLiteral("g%1-%2").arg(generation).arg(i));
    return set;
}

// The script of a generation: its number first and last, a line per element between.
inline QString generationScript(qint64 generation, int size)
{
    QString text = QStringLiteral("#!/bin/sh\n# generation %1\n").arg(generation);
    for (int i = 0; i < size; ++i)
        text += QStringLiteral("echo g%1-%2\n").arg(generation).arg(i);
    return text + QStringLiteral("# end of generation %1\n").arg(generation);
}

} // namespace moorline::test
