#include "support/ContainerListGenerator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace moorline::bench {

namespace {

QJsonObject templateContainer()
{
    QFile file(QStringLiteral(MOORLINE_FIXTURES_DIR "/container-cli/container-list.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        std::exit(2);
    }
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
    if (list.isEmpty() || !list.first().isObject()) {
        std::fprintf(stderr, "%s holds no container\n", qPrintable(file.fileName()));
        std::exit(2);
    }
    return list.first().toObject();
}

// Replaces the first element of an array member of `object` with `element`.
void setFirst(QJsonObject &object, const QString &key, const QJsonObject &element)
{
    QJsonArray array = object.value(key).toArray();
    if (array.isEmpty())
        array.append(element);
    else
        array.replace(0, element);
    object.insert(key, array);
}

} // namespace

QByteArray generatedContainerList(int count)
{
    const QJsonObject base = templateContainer();
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString id = u"app-%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        const QString mac = u"f2:c4:%1:%2:%3:21"_s.arg((i >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                                .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                                .arg(i & 0xff, 2, 16, QLatin1Char('0'));
        const QString address = u"10.%1.%2.%3"_s.arg((i >> 16) & 0xff).arg((i >> 8) & 0xff).arg(i & 0xff);

        QJsonObject container = base;
        container.insert(u"id"_s, id);

        QJsonObject configuration = container.value(u"configuration"_s).toObject();
        configuration.insert(u"id"_s, id);
        QJsonArray ports;
        for (int p = 0; p < i % 3; ++p) {
            ports.append(QJsonObject{{u"containerPort"_s, p == 0 ? 80 : 443},
                                     {u"count"_s, 1},
                                     {u"hostAddress"_s, p == 0 ? u"0.0.0.0"_s : u"127.0.0.1"_s},
                                     {u"hostPort"_s, 10000 + 2 * (i % 25000) + p},
                                     {u"proto"_s, u"tcp"_s}});
        }
        configuration.insert(u"publishedPorts"_s, ports);
        QJsonObject network = configuration.value(u"networks"_s).toArray().first().toObject();
        QJsonObject networkOptions = network.value(u"options"_s).toObject();
        networkOptions.insert(u"hostname"_s, id);
        network.insert(u"options"_s, networkOptions);
        setFirst(configuration, u"networks"_s, network);
        container.insert(u"configuration"_s, configuration);

        QJsonObject status = container.value(u"status"_s).toObject();
        status.insert(u"state"_s, i % 4 == 3 ? u"stopped"_s : u"running"_s);
        QJsonObject attachment = status.value(u"networks"_s).toArray().first().toObject();
        attachment.insert(u"hostname"_s, id);
        attachment.insert(u"ipv4Address"_s, address + u"/8"_s);
        attachment.insert(u"macAddress"_s, mac);
        setFirst(status, u"networks"_s, attachment);
        container.insert(u"status"_s, status);

        list.append(container);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace moorline::bench
