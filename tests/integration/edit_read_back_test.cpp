// What an edit reads back from a container beyond its record, against the stand-in tool: masked
// and read-only paths as stored, removal on stop and a kernel of its own from the container's
// folder, and the published sockets of a running container, which the proof cannot take as
// they are.
#include "records/ContainerSettings.h"
#include "state/run/RecreateArguments.h"
#include "support/ModelFixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool isSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

class EditReadBack : public test::ModelOverDemoState {
  protected:
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }
    void made(const QStringList &args)
    {
        const CLIResult result = tool(args);
        ASSERT_EQ(result.exitCode, 0) << args.join(u' ').toStdString() << ": " << result.stderr.toStdString();
    }
    JSONObject inspected(const QString &name)
    {
        const auto records = parseJSONObjectArray(tool({u"inspect"_s, name}).stdout.toUtf8());
        return records && records->size() == 1 ? records->first() : JSONObject();
    }
    // Edits the container's CPUs; gives the commands logged on the way.
    QStringList editCpus(const QString &name, const QString &cpus)
    {
        const qsizetype first = model.console().logEntries().size();
        ContainerSettings settings = containerSettings(inspected(name));
        settings.cpus = cpus;
        await(model.runImageArea().editContainer(row(name), settings));
        QStringList commands;
        for (const LogEntry &entry : model.console().logEntries().mid(first))
            commands.append(entry.command);
        return commands;
    }
    QString folder(const QString &name) const { return sim.appRoot() + u"/containers/"_s + name; }
    double cpus(const QString &name)
    {
        return inspected(name)
            .value(u"configuration")
            .toObject()
            .value(u"resources")
            .toObject()
            .value(u"cpus")
            .toDouble();
    }
};

} // namespace

TEST_F(EditReadBack, MaskedAndReadOnlyPathsComeBackAsStored)
{
    // Stored: [] and ["/srv"]; the defaults plus /foo; none at all.
    made({u"create"_s, u"--name"_s, u"bare"_s, u"--masked-path"_s, u"NONE"_s, u"--read-only-path"_s,
          u"none"_s, u"--read-only-path"_s, u"/srv"_s, u"alpine:3.20"_s});
    made({u"create"_s, u"--name"_s, u"more"_s, u"--masked-path"_s, u"/foo"_s, u"alpine:3.20"_s});
    made({u"create"_s, u"--name"_s, u"plain"_s, u"alpine:3.20"_s});
    for (const QString &name : {u"bare"_s, u"more"_s, u"plain"_s}) {
        SCOPED_TRACE(name.toStdString());
        ContainerSettings settings = containerSettings(inspected(name));
        settings.name = name + u"-again"_s;
        made(createArguments(settings));
        const ContainerSettings again = containerSettings(inspected(settings.name));
        EXPECT_EQ(again.maskedPaths, settings.maskedPaths);
        EXPECT_EQ(again.readOnlyPaths, settings.readOnlyPaths);
    }
    EXPECT_EQ(containerSettings(inspected(u"bare-again"_s)).maskedPaths, QStringList());
    EXPECT_EQ(containerSettings(inspected(u"bare-again"_s)).readOnlyPaths, QStringList{u"/srv"_s});
    EXPECT_EQ(containerSettings(inspected(u"more-again"_s)).maskedPaths->size(), 12);
    EXPECT_EQ(containerSettings(inspected(u"plain-again"_s)).maskedPaths, std::nullopt);
}

TEST_F(EditReadBack, AnEditKeepsTheRemovalWishAndTheContainersOwnKernel)
{
    const QString custom = test::writeScript(home.path(), u"vmlinux-mine"_s, "my own kernel\n");
    made({u"create"_s, u"--name"_s, u"own"_s, u"--rm"_s, u"--kernel"_s, custom, u"alpine:3.20"_s});
    // The kernel the container was made with is gone since: its folder's copy is what it boots.
    ASSERT_TRUE(QFile::remove(custom));

    // Where the kernel cannot be kept, the container stays as it is.
    const QString keep = test::writeScript(home.dataHome() + u"/Moorline"_s, u"container-kernels"_s, {});
    EXPECT_EQ(editCpus(u"own"_s, u"2"_s), QStringList{u"Edit own"_s});
    EXPECT_EQ(model.console().lastError(),
              u"Could not create the folder "_s + keep + u".\nThe container own was left as it was."_s);
    EXPECT_EQ(cpus(u"own"_s), 4);
    ASSERT_TRUE(QFile::remove(keep));

    const QStringList commands = editCpus(u"own"_s, u"2"_s);
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    EXPECT_EQ(cpus(u"own"_s), 2);
    EXPECT_EQ(contents(folder(u"own"_s) + u"/options.json"_s), R"({"autoRemove":true})");
    EXPECT_EQ(contents(folder(u"own"_s) + u"/kernel.bin"_s), "my own kernel\n");
    EXPECT_TRUE(commands.last().contains(u" --rm --kernel "_s)) << commands.join(u'\n').toStdString();

    // A container on the tool's default kernel is given no kernel; one without --rm no --rm.
    const QStringList plain = editCpus(u"db"_s, u"2"_s);
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    EXPECT_FALSE(plain.join(u'\n').contains(u"--kernel"_s)) << plain.join(u'\n').toStdString();
    EXPECT_FALSE(plain.join(u'\n').contains(u"--rm"_s));
    EXPECT_EQ(contents(folder(u"db"_s) + u"/options.json"_s), R"({"autoRemove":false})");
}

TEST_F(EditReadBack, ARunningContainersPublishedSocketsAreProvenAtPathsOfTheirOwn)
{
    const QString host = home.path() + u"/sockets/agent.sock"_s;
    made({u"run"_s, u"-d"_s, u"--name"_s, u"relay"_s, u"--publish-socket"_s, host + u":/run/agent.sock"_s,
          u"alpine:3.20"_s, u"sleep"_s, u"60"_s});
    ASSERT_TRUE(isSocket(host));

    const QStringList commands = editCpus(u"relay"_s, u"2"_s);
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_TRUE(commands.first().startsWith(u"container create --name moorline-check-"_s));
    EXPECT_FALSE(commands.first().contains(host)) << commands.first().toStdString();
    EXPECT_TRUE(commands.first().contains(u":/run/agent.sock"_s));
    EXPECT_EQ(cpus(u"relay"_s), 2);
    EXPECT_EQ(containerSettings(inspected(u"relay"_s)).sockets,
              (QList<PublishedSocket>{{host, u"/run/agent.sock"_s}}));
    EXPECT_TRUE(isSocket(host));

    // The rest is still proven: settings the tool refuses leave the container as it was.
    ContainerSettings refused = containerSettings(inspected(u"relay"_s));
    refused.capAdd = {u"CAP_NOT_A_CAP"_s};
    await(model.runImageArea().editContainer(row(u"relay"_s), refused));
    EXPECT_TRUE(model.console().lastError().contains(u"relay was left as it was"_s))
        << model.console().lastError().toStdString();
    EXPECT_EQ(inspected(u"relay"_s).value(u"status").toObject().value(u"state").toString(), u"running"_s);
    EXPECT_EQ(containerSettings(inspected(u"relay"_s)).capAdd, QStringList());
}
