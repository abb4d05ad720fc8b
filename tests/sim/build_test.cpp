// build and builder: the plain progress text, the cache, failing steps, option errors, stages,
// cancellation and the builder container.

#include "sim/SimHarness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

using namespace moorline::test;
using namespace moorline::test::sim;
using namespace Qt::StringLiterals;

namespace {

class Build : public ::testing::Test {
  protected:
    void SetUp() override
    {
        env.setEnv(QStringLiteral("CONTAINER_SIM_BUILD_DELAY_MS"), QStringLiteral("0"));
        env.seed();
    }

    // A context folder with the given Dockerfile text (and a site/ folder to copy).
    QString context(const char *name, const QByteArray &dockerfile, const char *file = "Dockerfile")
    {
        const QString dir = env.scratch() + u'/' + QString::fromUtf8(name);
        QDir().mkpath(dir + QStringLiteral("/site"));
        QFile index(dir + QStringLiteral("/site/index.html"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("<h1>hi</h1>\n");
        QFile f(dir + u'/' + QString::fromUtf8(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dockerfile);
        return dir;
    }

    SimResult build(const QStringList &args) { return env.run(QStringList{QStringLiteral("build")} + args); }

    QJsonObject imageConfig(const char *reference)
    {
        const QJsonValue inspect = parseJson(
            env.run({QStringLiteral("image"), QStringLiteral("inspect"), QString::fromUtf8(reference)}).out);
        return inspect.toArray().at(0)[u"variants"_s][0][u"config"_s][u"config"_s].toObject();
    }

    SimEnv env;
};

const QByteArray webDockerfile = "ARG BASE=alpine:3.20\n"
                                 "FROM $BASE\n"
                                 "ENV MODE=prod \\\n    PORT=80\n"
                                 "RUN echo hello && echo \"two words\"\n"
                                 "COPY site /srv\n"
                                 "WORKDIR /srv\n"
                                 "EXPOSE 80 53/udp\n"
                                 "LABEL org.example.team=\"web team\"\n"
                                 "USER nobody\n"
                                 "ENTRYPOINT [\"/bin/serve\"]\n"
                                 "CMD [\"--port\", \"80\"]\n";

// Every stderr line of a plain build fits the grammar BuildKit's plain printer writes.
void expectPlainGrammar(const QByteArray &err)
{
    const QRegularExpression line(QStringLiteral("^(#\\d+ (\\S.*|CACHED|DONE \\d+\\.\\ds|ERROR: "
                                                 ".*|CANCELED|\\d+\\.\\d+ .*)|------| > .*:|\\d+\\.\\d+ .*|"
                                                 "Error: .*|)$"));
    int expected = 1;
    for (const QByteArray &l : err.split('\n')) {
        EXPECT_TRUE(line.match(QString::fromUtf8(l)).hasMatch()) << l.constData();
        static const QRegularExpression header(QStringLiteral("^#(\\d+) "));
        const auto m = header.match(QString::fromUtf8(l));
        if (m.hasMatch() && m.captured(1).toInt() > expected) {
            EXPECT_EQ(m.captured(1).toInt(), ++expected) << "steps are numbered in order: " << l.constData();
        }
    }
}

TEST_F(Build, BuildsTheImageUnderEveryTagAndCachesRepeatedSteps)
{
    const QString dir = context("web", webDockerfile);
    const SimResult r = build({QStringLiteral("--progress"), QStringLiteral("plain"), QStringLiteral("-t"),
                               QStringLiteral("web"), QStringLiteral("-t"),
                               QStringLiteral("registry.example.com/web:1"), dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("web:latest\nregistry.example.com/web:1\n"));
    expectPlainGrammar(r.err);
    EXPECT_TRUE(
        r.err.startsWith("#1 [resolver] fetching image...docker.io/library/alpine:3.20\n#1 DONE 0.0s\n\n"));
    for (const char *step :
         {"[1/4] FROM docker.io/library/alpine:3.20", "[2/4] RUN echo hello && echo \"two words\"",
          "[3/4] COPY site /srv", "[4/4] WORKDIR /srv", "exporting to oci image format"})
        EXPECT_TRUE(r.err.contains(QByteArray(" ") + step + "\n")) << step;
    EXPECT_TRUE(r.err.contains(" 0.100 hello\n")) << "a RUN's output lines are the step's";
    EXPECT_FALSE(r.err.contains("CACHED"));

    // Both names are one image; its configuration holds what the Dockerfile said.
    const QJsonArray images = parseJson(env.run(words("image list --format json")).out).toArray();
    QStringList digests;
    for (const QJsonValue &i : images) {
        const QString name = i[u"configuration"_s][u"name"_s].toString();
        if (name.endsWith(QStringLiteral("web:latest")) ||
            name == QStringLiteral("registry.example.com/web:1"))
            digests.append(i[u"configuration"_s][u"descriptor"_s][u"digest"_s].toString());
    }
    ASSERT_EQ(digests.size(), 2);
    EXPECT_EQ(digests[0], digests[1]);
    const QJsonObject config = imageConfig("web");
    EXPECT_TRUE(config[u"Env"_s].toVariant().toStringList().contains(QStringLiteral("PORT=80")));
    EXPECT_EQ(config[u"WorkingDir"_s].toString(), QStringLiteral("/srv"));
    EXPECT_EQ(config[u"Entrypoint"_s].toVariant().toStringList(), QStringList{QStringLiteral("/bin/serve")});
    EXPECT_EQ(config[u"Cmd"_s].toVariant().toStringList(),
              (QStringList{QStringLiteral("--port"), QStringLiteral("80")}));
    EXPECT_EQ(config[u"ExposedPorts"_s].toObject().keys(),
              (QStringList{QStringLiteral("53/udp"), QStringLiteral("80/tcp")}));
    EXPECT_EQ(config[u"Labels"_s][u"org.example.team"_s].toString(), QStringLiteral("web team"));
    EXPECT_EQ(config[u"User"_s].toString(), QStringLiteral("nobody"));

    // The same build again comes from the cache; a changed file and --no-cache do not.
    const QByteArray again = build({QStringLiteral("-t"), QStringLiteral("web"), dir}).err;
    EXPECT_EQ(again.count(" CACHED\n"), 4) << again.constData();
    QFile index(dir + QStringLiteral("/site/index.html"));
    ASSERT_TRUE(index.open(QIODevice::Append));
    index.write("more\n");
    index.close();
    const QByteArray changed = build({QStringLiteral("-t"), QStringLiteral("web"), dir}).err;
    EXPECT_TRUE(changed.contains("COPY site /srv\n#6 DONE")) << changed.constData();
    EXPECT_EQ(changed.count(" CACHED\n"), 2) << "FROM and RUN stay cached";
    EXPECT_EQ(build({QStringLiteral("--no-cache"), dir}).err.count("CACHED"), 0);
}

TEST_F(Build, FailingRunEndsWithTheStepsBlockAndExitOne)
{
    struct Case {
        const char *run;
        const char *error;
    };
    for (const Case &c :
         {Case{"exit 3", "process \"/bin/sh -c exit 3\" did not complete successfully: exit code: 3"},
          Case{"echo before && false",
               "process \"/bin/sh -c echo before && false\" did not complete successfully: exit code: 1"}}) {
        const QString dir =
            context("fail", QByteArray("FROM alpine:3.20\nRUN ") + c.run + "\nRUN echo never\n");
        const SimResult r = build({QStringLiteral("-t"), QStringLiteral("broken"), dir});
        EXPECT_EQ(r.exitCode, 1) << c.run;
        EXPECT_TRUE(r.out.isEmpty());
        expectPlainGrammar(r.err);
        const QByteArray name = QByteArray("[2/3] RUN ") + c.run;
        EXPECT_TRUE(r.err.contains("#4 ERROR: " + QByteArray(c.error) + "\n------\n > " + name + ":\n"))
            << r.err.constData();
        EXPECT_TRUE(
            r.err.endsWith(QByteArray("------\nError: unknown: \"failed to solve: ") + c.error + "\"\n"))
            << r.err.constData();
        EXPECT_FALSE(r.err.contains("never"));
        EXPECT_FALSE(env.run(words("image list")).out.contains("broken"));
    }
}

TEST_F(Build, RefusesBadInputLikeTheTool)
{
    const QString dir = context("ok", "FROM alpine:3.20\n");
    const QString empty = env.scratch() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    const QString big = context("big", "FROM alpine:3.20\n" + QByteArray(16384, '#'));
    const QString syntax = context("syntax", "FROM alpine:3.20\nRUN true\nFORM x\n", "Containerfile");
    struct Case {
        QStringList args;
        int exit;
        QString message;
    };
    const QList<Case> cases{
        {{QStringLiteral("/no/such/dir")},
         64,
         QStringLiteral("Error: context dir does not exist /no/such/dir")},
        {{empty}, 64, QStringLiteral("Error: dockerfile not found in context dir")},
        {{QStringLiteral("-f"), QStringLiteral("/no/Dockerfile"), dir},
         64,
         QStringLiteral("Error: dockerfile does not exist /no/Dockerfile")},
        {{QStringLiteral("-t"), QStringLiteral("Bad Tag"), dir},
         64,
         QStringLiteral("Error: invalid reference Bad Tag")},
        {{QStringLiteral("--secret"), QStringLiteral("key=x"), dir},
         64,
         QStringLiteral("secret must start with id=")},
        {{QStringLiteral("--secret"), QStringLiteral("id=a=b"), dir},
         64,
         QStringLiteral("secret id cannot contain '='")},
        {{QStringLiteral("--secret"), QStringLiteral("id=tok,env=NO_SUCH_VAR_39"), dir},
         64,
         QStringLiteral("secret env var doesn't exist NO_SUCH_VAR_39")},
        {{QStringLiteral("--ssh"), QStringLiteral("mykey"), dir},
         64,
         QStringLiteral("only --ssh default is currently supported")},
        {{QStringLiteral("--progress"), QStringLiteral("fancy"), dir}, 64, QStringLiteral("fancy")},
        {{big}, 1, QStringLiteral("exceeds the maximum allowed size of 16384 bytes")},
        {{syntax},
         1,
         QStringLiteral("Error: unknown: \"failed to solve: dockerfile parse error on line 3: unknown "
                        "instruction: FORM\"")},
        {{QStringLiteral("--target"), QStringLiteral("nope"), dir},
         1,
         QStringLiteral("target stage \"nope\" could not be found")},
        {{QStringLiteral("--platform"), QStringLiteral("linux/m68k"), dir},
         1,
         QStringLiteral("Error: invalid platform specified linux/m68k")},
    };
    for (const Case &c : cases) {
        const SimResult r = build(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(u' ').toStdString() << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.message)) << r.err.constData();
        EXPECT_EQ(QString::fromUtf8(r.err).contains(QStringLiteral("Usage: container build")), c.exit == 64);
    }
}

TEST_F(Build, TargetBuildsOnlyTheStagesItNeedsWithBuildArguments)
{
    const QString dir = context("stages", "ARG VERSION=1\n"
                                          "FROM alpine:3.20 AS base\n"
                                          "ARG VERSION\n"
                                          "RUN echo base $VERSION\n"
                                          "FROM base AS app\n"
                                          "ARG VERSION\n"
                                          "LABEL version=$VERSION\n"
                                          "COPY --from=base /etc /etc\n"
                                          "FROM nginx:latest AS other\n");
    const SimResult r =
        build({QStringLiteral("--target"), QStringLiteral("app"), QStringLiteral("--build-arg"),
               QStringLiteral("VERSION=2"), QStringLiteral("-t"), QStringLiteral("app"), dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_FALSE(r.err.contains("nginx")) << "the stage after the target is not built";
    EXPECT_TRUE(r.err.contains("#3 [base 1/3] FROM docker.io/library/alpine:3.20\n"));
    EXPECT_TRUE(r.err.contains("[base 2/3] RUN echo base $VERSION\n#4 0.100 base 2\n"));
    EXPECT_TRUE(r.err.contains("[app 3/3] COPY --from=base /etc /etc\n"));
    EXPECT_EQ(imageConfig("app")[u"Labels"_s][u"version"_s].toString(), QStringLiteral("2"));
}

TEST_F(Build, FirstSignalAfterTheStartCancelsWithInterrupted)
{
    env.setEnv(QStringLiteral("CONTAINER_SIM_BUILD_DELAY_MS"), QStringLiteral("300"));
    const QString dir = context("slow", "FROM alpine:3.20\nRUN echo a\nRUN echo b\nRUN echo c\nRUN echo d\n");
    QProcess *process =
        env.startProcess({QStringLiteral("build"), QStringLiteral("-t"), QStringLiteral("slow"), dir});
    QByteArray err;
    process->setReadChannel(QProcess::StandardError);
    process->waitForStarted();
    while (!err.contains("\n#3 ") && process->state() == QProcess::Running &&
           process->waitForReadyRead(10000))
        err += process->readAllStandardError();
    EXPECT_TRUE(err.contains("\n#3 ")) << err.constData();
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const SimResult r = SimEnv::finish(process);
    err += r.err;
    EXPECT_EQ(r.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(err.contains(" CANCELED\n")) << err.constData();
    EXPECT_TRUE(err.endsWith("Error: interrupted: \"exiting on signal 2\"\n")) << err.constData();
    EXPECT_FALSE(err.contains("------")) << "a cancelled step has no failure block";
    EXPECT_FALSE(env.run(words("image list")).out.contains("slow"));
    EXPECT_EQ(env.run(words("builder status -q")).out, QByteArray("buildkit\n"))
        << "the builder keeps running";
}

TEST_F(Build, BuilderStartsOnFirstUseAndFollowsItsLifecycle)
{
    EXPECT_EQ(env.run(words("builder status")).out, QByteArray("builder is not running\n"));
    EXPECT_EQ(env.run(words("builder status --format json")).out, QByteArray("[]\n"));
    const SimResult stopAbsent = env.run(words("builder stop"));
    EXPECT_EQ(stopAbsent.exitCode, 0);
    EXPECT_EQ(stopAbsent.err, QByteArray("builder is not running\n"));
    EXPECT_EQ(env.run(words("builder delete")).exitCode, 0);

    ASSERT_EQ(build({context("b", "FROM alpine:3.20\n")}).exitCode, 0);
    const QJsonObject builder =
        parseJson(env.run(words("builder status --format json")).out).toArray().at(0).toObject();
    EXPECT_EQ(builder[u"configuration"_s][u"id"_s].toString(), QStringLiteral("buildkit"));
    EXPECT_EQ(builder[u"configuration"_s][u"resources"_s][u"memoryInBytes"_s].toDouble(), 2147483648.0);
    EXPECT_EQ(builder[u"configuration"_s][u"labels"_s][u"com.apple.container.resource.role"_s].toString(),
              QStringLiteral("builder"));
    EXPECT_TRUE(env.run(words("list -q")).out.contains("buildkit\n"));
    EXPECT_FALSE(env.run(words("image list")).out.contains("builder")) << "the builder's image is hidden";

    const SimResult refused = env.run(words("builder delete"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, QByteArray("Error: BuildKit container is not stopped, use --force to override\n"));
    ASSERT_EQ(env.run(words("builder start -c 4 -m 4G")).exitCode, 0);
    const QJsonObject resized =
        parseJson(env.run(words("builder status --format json")).out).toArray().at(0).toObject();
    EXPECT_EQ(resized[u"configuration"_s][u"resources"_s][u"cpus"_s].toInt(), 4) << "another size recreates it";
    ASSERT_EQ(env.run(words("builder stop")).exitCode, 0);
    EXPECT_TRUE(env.run(words("builder status")).out.contains(" stopped "));
    ASSERT_EQ(env.run(words("builder delete")).exitCode, 0);
    EXPECT_EQ(env.run(words("builder status --format json")).out, QByteArray("[]\n"));
}

} // namespace
