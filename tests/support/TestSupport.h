#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace moorline {
class ContainerCLI;
}

namespace moorline::test {

// Points HOME and the XDG folders at a fresh temporary folder for one test,
// so settings and application data never touch the real user's.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    // The application-data folder under this home ($XDG_DATA_HOME).
    QString dataHome() const;

  private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);

// The stand-in `container` executable built with the tests.
QString simToolPath();

// Gives the stand-in tool a kernel file written in `folder`, so containers can run
// (gtest assertions: the caller checks HasFatalFailure()).
void setSimKernel(ContainerCLI &tool, const QString &folder);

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
