#pragma once

#include "json/JSONValue.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace moorline {

// One published port of a container. Rebuilt with a new id on every list refresh.
struct ContainerPortMapping {
    QUuid id = QUuid::createUuid();
    QString hostPort;
    QString containerPort;
    QString hostAddress; // empty, "0.0.0.0" or "::": every interface
    QString protocol;    // "tcp" (also when empty) or "udp"
    int count = 1;       // a range: hostPort… and containerPort… `count` ports each

    // "[address:]host:container[/udp]", each side a range "8000-8009" where there are several;
    // "?" for an empty side. The address only when it is not every interface (IPv6 in brackets).
    QString text() const;
    // Where a browser opens the port: a TCP port with a host port, on this machine (at the
    // address it is published on when it is one address), the first port of a range.
    std::optional<QUrl> browserUrl() const;

    friend bool operator==(const ContainerPortMapping &, const ContainerPortMapping &) = default;
};

// A clickable link to a published port on this machine.
struct ContainerPortLink {
    QUuid id = QUuid::createUuid();
    QString label;
    QUrl url;

    friend bool operator==(const ContainerPortLink &, const ContainerPortLink &) = default;
};

// One row of the containers list.
struct ContainerListItem {
    QString id;
    QString name;
    QString image;
    QString state; // as the tool wrote it; compare case-insensitively
    QList<ContainerPortMapping> ports;
    JSONObject raw;

    // Each port's text joined with ", "; "—" without ports, as for the other figures missing.
    QString portsText() const;
    // A link per port a browser opens (see browserUrl), its text as label.
    QList<ContainerPortLink> portLinks() const;

    friend bool operator==(const ContainerListItem &, const ContainerListItem &) = default;
};

// One row of the images list; size is ready for display.
struct ImageListItem {
    QString id;
    QString reference;
    QString size;
    JSONObject raw;

    friend bool operator==(const ImageListItem &, const ImageListItem &) = default;
};

// One row of the volumes list; id equals name.
struct VolumeListItem {
    QString id;
    QString name;
    QString driver;
    JSONObject raw;

    friend bool operator==(const VolumeListItem &, const VolumeListItem &) = default;
};

// One row of the networks list; id equals name.
struct NetworkListItem {
    QString id;
    QString name;
    QString driver;
    JSONObject raw;

    friend bool operator==(const NetworkListItem &, const NetworkListItem &) = default;
};

// Builders over one element of the tool's list output. They never fail: a missing
// or mistyped member gives the field's fallback.
ContainerListItem containerListItem(const JSONObject &source);
ImageListItem imageListItem(const JSONObject &source);
VolumeListItem volumeListItem(const JSONObject &source);
NetworkListItem networkListItem(const JSONObject &source);

// A byte count for display: "512 B", "1.5 KB", "50.0 MB", ... up to TB; negative or NaN gives "0 B".
QString formatByteSize(double bytes);
// Bytes in a size text such as "512 B", "1.5 KB", "2.0 GiB" or "4096" (units of 1024); -1 when it
// is no size, so unknown sizes sort before every real one.
double byteCountOfText(const QString &text);

// The row hashes leave out `raw`: records that compare equal still hash equal,
// and hashing stays cheap for large source objects.
size_t qHash(const ContainerPortMapping &mapping, size_t seed = 0) noexcept;
size_t qHash(const ContainerPortLink &link, size_t seed = 0) noexcept;
size_t qHash(const ContainerListItem &item, size_t seed = 0) noexcept;
size_t qHash(const ImageListItem &item, size_t seed = 0) noexcept;
size_t qHash(const VolumeListItem &item, size_t seed = 0) noexcept;
size_t qHash(const NetworkListItem &item, size_t seed = 0) noexcept;

} // namespace moorline
