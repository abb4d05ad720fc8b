#pragma once

// Runs the stand-in container tool as a child process against a private application root.

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace moorline::test::sim {

struct SimResult {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QByteArray out;
    QByteArray err;
};

class SimEnv {
  public:
    SimEnv()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CONTAINER_APP_ROOT"), root());
        m_env.insert(QStringLiteral("CONTAINER_SIM_PULL_DELAY_MS"), QStringLiteral("0"));
        m_env.remove(QStringLiteral("CONTAINER_SIM_FAULTS"));
        m_env.remove(QStringLiteral("CONTAINER_SIM_LEGACY"));
        m_env.remove(QStringLiteral("CONTAINER_SIM_CATALOG"));
        m_env.remove(QStringLiteral("CONTAINER_SIM_MACOS"));
    }

    QString root() const { return m_dir.path() + QStringLiteral("/app-root"); }
    QString scratch() const { return m_dir.path(); }
    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }

    QProcess *startProcess(const QStringList &args, const QByteArray &input = {}) const
    {
        auto *process = new QProcess;
        process->setProcessEnvironment(m_env);
        process->start(simToolPath(), args);
        process->write(input);
        process->closeWriteChannel();
        return process;
    }

    static SimResult finish(QProcess *process)
    {
        SimResult result;
        if (!process->waitForFinished(30000))
            ADD_FAILURE() << "the tool did not finish";
        result.exitCode = process->exitCode();
        result.exitStatus = process->exitStatus();
        result.out = process->readAllStandardOutput();
        result.err = process->readAllStandardError();
        delete process;
        return result;
    }

    SimResult run(const QStringList &args, const QByteArray &input = {}) const
    {
        return finish(startProcess(args, input));
    }

    // A demo state with the service running (see `container sim seed-demo`).
    void seed() const
    {
        const SimResult r = run({QStringLiteral("sim"), QStringLiteral("seed-demo")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }

  private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

inline QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

inline QJsonValue parseJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.left(300).constData();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Compares the structure of two JSON values: the same key names at every level and the same
// value types; arrays of equal length pairwise, otherwise every element against the first.
inline void expectSameShape(const QJsonValue &ours, const QJsonValue &reference,
                            const QString &where = QStringLiteral("$"))
{
    ASSERT_EQ(ours.type(), reference.type()) << where.toStdString();
    if (ours.isObject()) {
        const QJsonObject a = ours.toObject();
        const QJsonObject b = reference.toObject();
        EXPECT_EQ(a.keys(), b.keys()) << where.toStdString();
        for (const QString &key : b.keys()) {
            if (a.contains(key))
                expectSameShape(a.value(key), b.value(key), where + u'.' + key);
        }
    } else if (ours.isArray() && !reference.toArray().isEmpty()) {
        const QJsonArray a = ours.toArray();
        const QJsonArray b = reference.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QJsonValue &match = a.size() == b.size() ? b.at(i) : b.at(0);
            if (a.size() == b.size() || a.at(i).type() != QJsonValue::Object)
                expectSameShape(a.at(i), match, where + u'[' + QString::number(i) + u']');
            else
                EXPECT_EQ(a.at(i).type(), b.at(0).type()) << where.toStdString();
        }
    }
}

// The element of a list/inspect array whose "id" (or configuration.id) is id.
inline QJsonObject elementWithId(const QJsonValue &array, const QString &id)
{
    for (const QJsonValue &v : array.toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("id")).toString() == id ||
            o.value(QStringLiteral("configuration")).toObject().value(QStringLiteral("id")).toString() == id)
            return o;
    }
    ADD_FAILURE() << "no element " << id.toStdString();
    return {};
}

} // namespace moorline::test::sim
