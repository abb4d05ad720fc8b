// Lists in an order that changes from call to call (reproducible with CONTAINER_SIM_SEED), and
// the macOS 15 behaviour (CONTAINER_SIM_MACOS=15): no network commands, the default network only.

#include "sim/SimHarness.h"

#include <QSet>

#include <algorithm>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

// Six containers and six volumes, then the orders of ten container and ten volume lists.
QList<QByteArray> listOrders(SimEnv &env)
{
    EXPECT_EQ(env.run(words("system start --enable-kernel-install")).exitCode, 0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(env.run({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("c%1").arg(i),
                           QStringLiteral("alpine:3.20")})
                      .exitCode,
                  0);
        EXPECT_EQ(env.run({QStringLiteral("volume"), QStringLiteral("create"), QStringLiteral("v%1").arg(i)})
                      .exitCode,
                  0);
    }
    QList<QByteArray> orders;
    for (int i = 0; i < 10; ++i) {
        orders.append(env.run(words("list -a -q")).out);
        orders.append(env.run(words("volume list -q")).out);
    }
    return orders;
}

QSet<QByteArray> distinct(const QList<QByteArray> &orders, int first)
{
    QSet<QByteArray> set;
    for (qsizetype i = first; i < orders.size(); i += 2)
        set.insert(orders.at(i));
    return set;
}

TEST(ListOrder, ChangesFromCallToCallAndFollowsTheSeed)
{
    SimEnv first;
    SimEnv second;
    SimEnv other;
    first.setEnv(QStringLiteral("CONTAINER_SIM_SEED"), QStringLiteral("42"));
    second.setEnv(QStringLiteral("CONTAINER_SIM_SEED"), QStringLiteral("42"));
    other.setEnv(QStringLiteral("CONTAINER_SIM_SEED"), QStringLiteral("7"));
    const QList<QByteArray> orders = listOrders(first);
    EXPECT_EQ(listOrders(second), orders) << "the same seed and calls give the same orders";
    EXPECT_NE(listOrders(other), orders);
    EXPECT_GT(distinct(orders, 0).size(), 1) << "container lists change order";
    EXPECT_GT(distinct(orders, 1).size(), 1) << "volume lists change order";
    // Each is still the whole list.
    QList<QByteArray> names = orders.first().split('\n');
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.join(' ').trimmed(), QByteArray("c1 c2 c3 c4 c5 c6"));

    SimEnv unseeded;
    EXPECT_GT(distinct(listOrders(unseeded), 0).size(), 1);
}

TEST(ListOrder, InspectStopAndImagesFollowTheirOwnRules)
{
    SimEnv env;
    env.setEnv(QStringLiteral("CONTAINER_SIM_SEED"), QStringLiteral("3"));
    listOrders(env);
    QSet<QString> firsts;
    for (int i = 0; i < 10; ++i) {
        const QJsonArray inspected = parseJson(env.run(words("inspect c1 c2 c3 c4 c1")).out).toArray();
        EXPECT_EQ(inspected.size(), 4) << "a repeated id is shown once";
        firsts.insert(inspected.at(0).toObject().value(QStringLiteral("id")).toString());
    }
    EXPECT_GT(firsts.size(), 1) << "inspect does not keep the order of its arguments";
    QSet<QByteArray> stopOrders; // stop acts on its ids concurrently; a stopped one is printed again
    for (int i = 0; i < 10; ++i)
        stopOrders.insert(env.run(words("stop c1 c2 c3 c4 c5 c6")).out);
    EXPECT_GT(stopOrders.size(), 1);
    ASSERT_EQ(env.run(words("image pull nginx")).exitCode, 0);
    for (int i = 0; i < 5; ++i) // the image list is sorted by reference
        EXPECT_EQ(env.run(words("image list -q")).out, QByteArray("alpine:3.20\nnginx:latest\n"));
}

class MacOS15 : public ::testing::Test {
  protected:
    void SetUp() override
    {
        env.setEnv(QStringLiteral("CONTAINER_SIM_MACOS"), QStringLiteral("15"));
        env.seed();
    }
    SimEnv env;
};

TEST_F(MacOS15, HasNoNetworkCommands)
{
    for (const char *args : {"network list --format json", "n ls", "network create extra", "network prune"}) {
        const SimResult r = env.run(words(args));
        EXPECT_EQ(r.exitCode, 64) << args;
        EXPECT_TRUE(r.out.isEmpty()) << args;
        EXPECT_TRUE(r.err.startsWith("Error: Plugin 'container-network' not found.\n\n"))
            << r.err.constData();
    }
    ASSERT_EQ(env.run(words("system stop")).exitCode, 0);
    const SimResult down = env.run(words("network list"));
    EXPECT_EQ(down.exitCode, 64);
    EXPECT_TRUE(down.err.startsWith(
        "Error: Plugins are unavailable. Start the container system services and retry:\n"))
        << down.err.constData();
}

TEST_F(MacOS15, AttachesToTheDefaultNetworkOnly)
{
    const SimResult refused = env.run(words("run -d --network extra alpine:3.20 sleep 60"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              QByteArray("Error: non-default network configuration requires macOS 26 or newer\n"));
    // The demo runs all its containers on the default network; attachments say how it was given.
    const QJsonValue list = parseJson(env.run(words("list --format json")).out);
    ASSERT_FALSE(list.toArray().isEmpty());
    for (const QJsonValue &v : list.toArray()) {
        const QJsonArray networks = v.toObject()
                                        .value(QStringLiteral("status"))
                                        .toObject()
                                        .value(QStringLiteral("networks"))
                                        .toArray();
        ASSERT_EQ(networks.size(), 1);
        EXPECT_EQ(networks.at(0).toObject().value(QStringLiteral("network")).toString(),
                  QStringLiteral("default"));
        EXPECT_EQ(networks.at(0).toObject().value(QStringLiteral("variant")).toString(),
                  QStringLiteral("allocationOnly"));
    }
    EXPECT_EQ(env.run(words("run -d --name plain --network default alpine:3.20 sleep 60")).exitCode, 0);
}

} // namespace
