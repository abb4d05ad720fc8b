// The rules an edit or a copy of a container follows before it runs: free host ports for a copy,
// the image by digest, the file a copy of the container's files may go to.
#include "state/run/RecreatePlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// The host text fills both port fields, so the container port in a case starts equal to its host
// port and any later difference comes from the host port moving.
PublishedPort port(const QString &address, const QString &host, const QString &protocol = u"tcp"_s,
                   int count = 1)
{
    return PublishedPort{address, host, host, protocol, count};
}

QStringList hostPorts(const QList<PublishedPort> &ports)
{
    QStringList texts;
    for (const PublishedPort &p : ports)
        texts.append(p.hostPort);
    return texts;
}

} // namespace

TEST(RecreatePlan, ACopyGetsTheNextFreeHostPorts)
{
    // These occupy 8080 on the wildcard, 8081 with no address (which counts as a wildcard too),
    // 9000 on loopback, 5000 for udp and the block 7000 to 7002.
    const QList<PublishedPort> taken = {
        port(u"0.0.0.0"_s, u"8080"_s), port(QString(), u"8081"_s), port(u"127.0.0.1"_s, u"9000"_s),
        port(u"0.0.0.0"_s, u"5000"_s, u"udp"_s), port(u"0.0.0.0"_s, u"7000"_s, u"tcp"_s, 3)};
    struct Case {
        const char *what;
        QList<PublishedPort> ports;
        QStringList expected;
    };
    // The range case starts at 6999 with two ports, so it covers 6999 and 7000 and overlaps the
    // block 7000 to 7002. The first start that leaves both ports free is 7003. In the case with
    // two ports, 8080 moves to 8082, and 8081 must then skip that new choice as well and ends at
    // 8083.
    const Case cases[] = {
        {"a wildcard clashes with every address, taken ones are passed over",
         {port(u"127.0.0.1"_s, u"8080"_s)},
         {u"8082"_s}},
        {"another address does not clash", {port(u"192.168.1.2"_s, u"9000"_s)}, {u"9000"_s}},
        {"the same address clashes", {port(u"127.0.0.1"_s, u"9000"_s)}, {u"9001"_s}},
        {"another protocol does not clash", {port(u"0.0.0.0"_s, u"5000"_s)}, {u"5000"_s}},
        {"ranges move as a whole past an overlap", {port(u"0.0.0.0"_s, u"6999"_s, u"tcp"_s, 2)}, {u"7003"_s}},
        {"the copy's own new ports do not clash with each other",
         {port(u"0.0.0.0"_s, u"8080"_s), port(u"0.0.0.0"_s, u"8081"_s)},
         {u"8082"_s, u"8083"_s}},
        {"free ports stay", {port(u"0.0.0.0"_s, u"3000"_s)}, {u"3000"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<PublishedPort> proposed = withFreeHostPorts(c.ports, taken);
        EXPECT_EQ(hostPorts(proposed), c.expected);
        // The loop below indexes both lists with one counter, so a length mismatch has to stop the
        // test here.
        ASSERT_EQ(proposed.size(), c.ports.size());
        // Only the host port moves.
        for (qsizetype i = 0; i < proposed.size(); ++i)
            EXPECT_EQ(proposed[i].containerPort, c.ports[i].containerPort);
    }
}

TEST(RecreatePlan, TheImageByDigestAndTheFileForTheCopy)
{
    const QString digest = u"sha256:"_s + QString(64, u'a');
    // The tag gives way to the digest, so the result pins one image even if the tag moves later.
    EXPECT_EQ(referenceByDigest(u"docker.io/library/nginx:latest"_s, digest),
              u"docker.io/library/nginx@"_s + digest);
    // The colon here belongs to the registry's port, since a slash follows it. Cutting at the last
    // colon would lose the port and the path.
    EXPECT_EQ(referenceByDigest(u"127.0.0.1:5000/team/app"_s, digest),
              u"127.0.0.1:5000/team/app@"_s + digest);
    // A reference that already carries a digest gets the new one in its place, not a second one
    // appended.
    EXPECT_EQ(referenceByDigest(u"redis@sha256:bbb"_s, digest), u"redis@"_s + digest);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString taken = folder.filePath(u"taken.tar"_s);
    QFile file(taken);
    // Opening for writing creates the file. It stays empty, because its existence is what the
    // check looks at.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(exportFileProblem(folder.filePath(u"web.tar"_s)), std::nullopt);
    EXPECT_TRUE(exportFileProblem(taken).value_or(QString()).startsWith(u"A file already exists at "_s));
    EXPECT_TRUE(exportFileProblem(u"web.tar"_s).value_or(QString()).contains(u"full path"_s));
    // The folder "gone" was not created inside the temporary one, so the path is absolute and
    // unused but has no parent to write into.
    EXPECT_TRUE(exportFileProblem(folder.filePath(u"gone/web.tar"_s))
                    .value_or(QString())
                    .contains(u"does not exist"_s));
}
