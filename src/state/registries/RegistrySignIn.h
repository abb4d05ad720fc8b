#pragma once

#include "json/JSONValue.h"

#include <QString>

namespace moorline {

// A registry the tool is signed in to, as `registry list --format json` lists it.
struct RegistryLogin {
    QString id;     // the server, as the tool keeps it
    QString server; // the same, for display
    QString username;
    QString modified; // ISO 8601 as the tool wrote it; may be empty
    QString created;
    JSONObject raw;

    friend bool operator==(const RegistryLogin &, const RegistryLogin &) = default;
};

// One element of the registry list; a missing or mistyped member gives an empty field.
RegistryLogin registryLogin(const JSONObject &source);

// The server a typed text names: trimmed, without a scheme ("https://") or anything after the
// host and port ("/v2/", a repository). Empty when nothing like a host is left.
QString signInServer(const QString &typed);
// The name the tool keeps a server under: Docker Hub's "docker.io" is "registry-1.docker.io".
QString storedServerName(const QString &server);
// What keeps the fields from being a sign-in ("Enter the registry's server."), or empty.
QString signInProblem(const QString &server, const QString &user, const QString &password);
// One line for a sign-in that failed: the tool's message, after a hint for the failures users
// meet most (a locked keychain, a refused password, a registry that cannot be reached).
QString signInFailureMessage(const QString &server, qint32 exitCode, const QString &stderrText);

} // namespace moorline
