#include "Order.h"

#include "Cli.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// How many invocations with a seed have shuffled against this root before; counts this one.
quint64 nextSeededCall(const StateStore &store)
{
    if (!QDir(store.root()).exists())
        return 0;
    const QByteArray path = QFile::encodeName(store.path(u".sim-order-calls"_s));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    quint64 calls = 0;
    if (::flock(fd, LOCK_EX) == 0) {
        char buffer[32] = {};
        const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
        calls = got > 0 ? QByteArray(buffer, static_cast<qsizetype>(got)).trimmed().toULongLong() : 0;
        const QByteArray next = QByteArray::number(calls + 1) + '\n';
        if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
            ::write(fd, next.constData(), next.size()) < 0)
            calls = 0;
    }
    ::close(fd);
    return calls;
}

std::mt19937_64 &generator(const StateStore &store)
{
    static std::mt19937_64 engine = [&] {
        const QString seed = envString("CONTAINER_SIM_SEED");
        if (seed.isEmpty())
            return std::mt19937_64(std::random_device{}());
        const QByteArray material = seed.toUtf8() + '#' + QByteArray::number(nextSeededCall(store));
        const QByteArray digest = QCryptographicHash::hash(material, QCryptographicHash::Sha256);
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | static_cast<quint8>(digest[i]);
        return std::mt19937_64(value);
    }();
    return engine;
}

} // namespace

QList<qsizetype> arbitraryOrder(const StateStore &store, qsizetype count)
{
    QList<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), generator(store));
    return order;
}

} // namespace sim
