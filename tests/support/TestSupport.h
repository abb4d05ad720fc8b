#pragma once
// What most tests use: driving coroutines, fixture files, scripts, readable QString failures,
// and the temporary home and the stand-in's environment.

#include "support/SimEnvironment.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace moorline::test {

QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);

// The JSON object written in `json`; a test failure when it is not one.
QJsonObject jsonObject(const char *json);

// Writes an executable shell script and returns its path.
QString writeScript(const QString &dir, const QString &name, const QByteArray &body);

// Drives a coroutine to completion from a test body.
template <typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace moorline::test
