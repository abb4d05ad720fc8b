#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sim {

// What the stand-in knows about images that can be pulled: the built-in set, plus the
// entries of the JSON file named by CONTAINER_SIM_CATALOG (they add images or replace
// fields of built-in ones). An entry is a JSON object; see CatalogData.cpp for its fields.
// Entries come back completed: digest, sizes and platform digests are filled in.
class Catalog {
  public:
    static const Catalog &instance();

    // The completed entry for a normalized reference, or an empty object.
    QJsonObject find(const QString &reference) const;
    // The user name and password the registry at host accepts, as its private images give them
    // (empty when any is accepted).
    QPair<QString, QString> credentialsFor(const QString &host) const;

  private:
    Catalog();
    QJsonObject m_entries;
};

// "nginx" -> "docker.io/library/nginx:latest"; an empty result means the text is not a reference.
QString normalizeReference(const QString &text);
// "docker.io/library/nginx:latest" -> "nginx:latest"
QString denormalizeReference(const QString &reference);
// Splits a denormalized "name:tag" (or "name@digest") into its two parts.
QPair<QString, QString> splitNameTag(const QString &denormalized);
// "registry-1.docker.io" for docker.io, else the reference's own host.
QString registryHost(const QString &reference);

// Image users: "www-data" -> (33, 33); a numeric "uid[:gid]" text is read as such.
bool lookupUser(const QJsonObject &image, const QString &user, int *uid, int *gid);
QString userName(const QJsonObject &image, int uid);
QString groupName(const QJsonObject &image, int gid);
// A file of the image (entrypoint scripts), or a null string.
QString imageFile(const QJsonObject &image, const QString &path);

} // namespace sim
