// The paths `run` and `create` store and check as the tool does: masked and read-only paths,
// published sockets, capability names, bind mount sources at start, and the container's folder
// (options.json, kernel.json and its copy of the kernel).

#include "sim/SimHarness.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

using namespace moorline::test;
using namespace moorline::test::sim;
using namespace Qt::StringLiterals;

namespace {

// lstat examines the path itself, so a symbolic link that leads to a socket does not count as one.
// A path that does not exist gives false.
bool isSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A file that cannot be opened gives the text "(missing)", so a failed comparison shows that the
// file was absent and not merely empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class ContainerPaths : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works against a system
    // that did not start. The kernel is installed because the last test compares a container's
    // copy with the default one.
    void SetUp() override { ASSERT_EQ(env.run(words("system start --enable-kernel-install")).exitCode, 0); }

    // `create --name <name> <options…> alpine:3.20`: the result and the stored configuration.
    SimResult create(const QString &name, const QStringList &options)
    {
        // The options go before the image, because words after the image belong to the container's
        // command.
        return env.run(QStringList{u"create"_s, u"--name"_s, name} + options + QStringList{u"alpine:3.20"_s});
    }
    QJsonObject configuration(const QString &name)
    {
        // The name given to create is also the container's id, so it picks the element out of what
        // inspect prints.
        return elementWithId(parseJson(env.run({u"inspect"_s, name}).out), name)
            .value(u"configuration"_s)
            .toObject();
    }
    QString folder(const QString &name) const { return env.root() + u"/containers/"_s + name; }

    SimEnv env;
};

TEST_F(ContainerPaths, MaskedAndReadOnlyPathsAreTheDefaultsPlusTheGivenOnesAfterAnyNone)
{
    // The runtime's defaults, as a container given one path of its own stores them.
    const auto defaults = [&](const char *option, const char *key) {
        // The key doubles as the container's name, so the two calls create containers called
        // maskedPaths and readonlyPaths and do not clash.
        EXPECT_EQ(create(QString::fromUtf8(key), {QString::fromUtf8(option), u"/x"_s}).exitCode, 0);
        QStringList stored =
            configuration(QString::fromUtf8(key)).value(QString::fromUtf8(key)).toVariant().toStringList();
        // Taking /x off the end leaves just the defaults, and shows that a given path is appended
        // after them.
        EXPECT_EQ(stored.takeLast(), u"/x"_s);
        return stored;
    };
    const QStringList masked = defaults("--masked-path", "maskedPaths");
    // A fatal check, because first() and last() below need a list that is not empty.
    ASSERT_EQ(masked.size(), 11);
    EXPECT_EQ(masked.first(), u"/proc/asound"_s);
    EXPECT_EQ(masked.last(), u"/sys/devices/virtual/powercap"_s);
    const QStringList readOnly = defaults("--read-only-path", "readonlyPaths");
    EXPECT_EQ(readOnly, (QStringList{u"/proc/bus"_s, u"/proc/fs"_s, u"/proc/irq"_s, u"/proc/sys"_s,
                                     u"/proc/sysrq-trigger"_s}));
    struct Case {
        QStringList options;
        const char *key;
        // An empty list is a different expectation from none: it is what NONE leaves when no path
        // follows it.
        std::optional<QStringList> stored; // none: the key is absent
    };
    // In the long case, none drops the defaults and the /a before it, " /foo/ " loses its spaces
    // and end slash, and the second /foo is a duplicate, so one /foo is stored. /proc/kcore/ adds
    // nothing because, without its slash, it is already a default. The last case shows that
    // masking options leave the read-only key alone.
    const Case cases[] = {
        {{}, "maskedPaths", std::nullopt},
        {{u"--masked-path"_s, u"/foo"_s}, "maskedPaths", masked + QStringList{u"/foo"_s}},
        {{u"--masked-path"_s, u"/proc/kcore/"_s}, "maskedPaths", masked},
        {{u"--masked-path"_s, u"NONE"_s}, "maskedPaths", QStringList()},
        {{u"--masked-path"_s, u"/a"_s, u"--masked-path"_s, u"none"_s, u"--masked-path"_s, u" /foo/ "_s,
          u"--masked-path"_s, u"/foo"_s},
         "maskedPaths",
         QStringList{u"/foo"_s}},
        {{u"--read-only-path"_s, u"/bar"_s}, "readonlyPaths", readOnly + QStringList{u"/bar"_s}},
        {{u"--read-only-path"_s, u"NONE"_s}, "readonlyPaths", QStringList()},
        {{u"--masked-path"_s, u"NONE"_s}, "readonlyPaths", std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a container of its own, p1 to p8, so no stored configuration carries over
        // to the next case.
        const QString name = u"p"_s + QString::number(++n);
        SCOPED_TRACE(c.options.join(u' ').toStdString() + " " + c.key);
        const SimResult created = create(name, c.options);
        ASSERT_EQ(created.exitCode, 0) << created.err.constData();
        const QJsonObject stored = configuration(name);
        // Absence needs contains(), since reading a missing key as an array gives an empty array.
        if (!c.stored) {
            EXPECT_FALSE(stored.contains(QString::fromUtf8(c.key)));
            continue;
        }
        EXPECT_EQ(stored.value(QString::fromUtf8(c.key)).toArray(), QJsonArray::fromStringList(*c.stored));
    }
    const SimResult relative = create(u"bad"_s, {u"--read-only-path"_s, u"proc"_s});
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_EQ(
        relative.err,
        "Error: invalid path 'proc' for --read-only-path: path must be absolute, or the NONE sentinel\n");
}

TEST_F(ContainerPaths, PublishedSocketsAreStoredAndAnExistingHostSocketIsRefused)
{
    const QString host = env.scratch() + u"/sockets/app.sock"_s;
    // Detached with sleep 60, the container is still running when the checks below look at the
    // host socket.
    const SimResult run = env.run({u"run"_s, u"-d"_s, u"--name"_s, u"s1"_s, u"--publish-socket"_s,
                                   host + u":/run/app.sock"_s, u"alpine:3.20"_s, u"sleep"_s, u"60"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(configuration(u"s1"_s).value(u"publishedSockets"_s).toArray(),
              (QJsonArray{QJsonObject{{u"containerPath"_s, u"/run/app.sock"_s}, {u"hostPath"_s, host}}}));
    // The runtime listens there while the container runs; another container cannot have it.
    EXPECT_TRUE(isSocket(host));
    // The refusal comes from create itself, so a clash shows before the second container is ever
    // started.
    const SimResult taken = create(u"s2"_s, {u"--publish-socket"_s, host + u":/run/b.sock"_s});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_EQ(taken.err, "Error: host socket " + host.toUtf8() + " already exists and may be in use\n");
    // Stopping s1 also takes the socket file off the host, which frees the path for others.
    ASSERT_EQ(env.run(words("stop s1")).exitCode, 0);
    EXPECT_FALSE(QFile::exists(host));

    // Anything but a socket at the host path is deleted; the format wants two paths.
    const QString file = writeScript(env.scratch() + u"/sockets"_s, u"plain"_s, {});
    EXPECT_EQ(create(u"s3"_s, {u"--publish-socket"_s, file + u":/run/c.sock"_s}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(file));
    // /a.sock has no colon, so there is no container path to split off.
    const SimResult format = create(u"s4"_s, {u"--publish-socket"_s, u"/a.sock"_s});
    EXPECT_EQ(format.exitCode, 1);
    EXPECT_EQ(format.err,
              "Error: invalid publish-socket format /a.sock. Expected: host_path:container_path\n");
}

TEST_F(ContainerPaths, CapabilityNamesAreCheckedAndStoredWithTheirPrefix)
{
    // One name of each form: net_raw is put in upper case and given the prefix, CAP_SYS_ADMIN
    // already has it and stays as it is, and all becomes ALL with no prefix.
    ASSERT_EQ(create(u"c1"_s, words("--cap-add net_raw --cap-add CAP_SYS_ADMIN --cap-drop all")).exitCode, 0);
    const QJsonObject stored = configuration(u"c1"_s);
    EXPECT_EQ(stored.value(u"capAdd"_s).toArray(), (QJsonArray{u"CAP_NET_RAW"_s, u"CAP_SYS_ADMIN"_s}));
    EXPECT_EQ(stored.value(u"capDrop"_s).toArray(), QJsonArray{u"ALL"_s});
    // The name c2 serves both turns. The exact message shows that the second create is refused for
    // its capability and not for a name already taken.
    for (const char *option : {"--cap-add", "--cap-drop"}) {
        const SimResult refused = create(u"c2"_s, {QString::fromUtf8(option), u"not_a_cap"_s});
        EXPECT_EQ(refused.exitCode, 1) << option;
        EXPECT_EQ(refused.err, "Error: invalid CapabilityName 'NOT_A_CAP'\n") << option;
    }
}

TEST_F(ContainerPaths, AStartWhoseBindSourceIsGoneIsRefused)
{
    const QString site = env.scratch() + u"/site"_s;
    ASSERT_TRUE(QDir().mkpath(site));
    ASSERT_EQ(create(u"b1"_s, {u"-v"_s, site + u":/srv"_s}).exitCode, 0);
    // The folder exists while b1 is created and goes only afterwards, so the refusal below can
    // come only from a check made at start.
    ASSERT_TRUE(QDir(site).removeRecursively());
    const SimResult start = env.run(words("start b1"));
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_EQ(start.err, "Error: mount source path '" + site.toUtf8() + "' does not exist\n");
}

TEST_F(ContainerPaths, TheFolderKeepsTheRemovalWishAndACopyOfTheKernel)
{
    const QString custom = writeScript(env.scratch(), u"vmlinux-custom"_s, "custom kernel\n");
    ASSERT_EQ(create(u"k1"_s, {u"--rm"_s, u"--kernel"_s, custom, u"--kernel-arg"_s, u"debug"_s}).exitCode, 0);
    // k2 takes no options and is the counterpart to k1: no automatic removal, and the default
    // kernel.
    ASSERT_EQ(create(u"k2"_s, {}).exitCode, 0);

    // The raw bytes are compared, so the file must be compact JSON with no spaces and no newline
    // at the end.
    EXPECT_EQ(contents(folder(u"k1"_s) + u"/options.json"_s), R"({"autoRemove":true})");
    EXPECT_EQ(contents(folder(u"k2"_s) + u"/options.json"_s), R"({"autoRemove":false})");
    EXPECT_EQ(contents(folder(u"k1"_s) + u"/kernel.bin"_s), "custom kernel\n");
    EXPECT_EQ(contents(folder(u"k2"_s) + u"/kernel.bin"_s),
              contents(env.root() + u"/kernels/default.kernel-arm64"_s));
    // kernel.json names the folder's copy as a file URL, in the encoder's escaping.
    const QByteArray description = contents(folder(u"k1"_s) + u"/kernel.json"_s);
    const QByteArray url =
        QUrl::fromLocalFile(folder(u"k1"_s) + u"/kernel.bin"_s).toEncoded().replace("/", "\\/");
    // The search runs on the raw bytes, because parsing the JSON would undo the escaping that is
    // being checked.
    EXPECT_TRUE(description.contains("\"path\":{\"relative\":\"" + url + "\"}")) << description.constData();
    const QJsonObject json = parseJson(description).toObject();
    // The order counts: the argument given with --kernel-arg comes after the three built-in ones.
    EXPECT_EQ(json.value(u"commandLine"_s).toObject().value(u"kernelArgs"_s).toArray(),
              (QJsonArray{u"console=hvc0"_s, u"tsc=reliable"_s, u"panic=0"_s, u"debug"_s}));
    EXPECT_EQ(json.value(u"platform"_s).toObject(),
              (QJsonObject{{u"architecture"_s, u"arm64"_s}, {u"os"_s, u"linux"_s}}));

    const SimResult missing = create(u"k3"_s, {u"--kernel"_s, env.scratch() + u"/none"_s});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: kernel file " + env.scratch().toUtf8() + "/none does not exist\n");
}

} // namespace
