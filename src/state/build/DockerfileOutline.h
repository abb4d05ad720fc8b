#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// An ARG line's variable and its default ("ARG VERSION=1.2" -> VERSION, "1.2").
struct DockerfileArgument {
    QString name;
    QString defaultValue;
    bool hasDefault = false;

    friend bool operator==(const DockerfileArgument &, const DockerfileArgument &) = default;
};

// What a build sheet offers from a Dockerfile: its ARG variables (each once, in order) and the
// stages named by "FROM … AS name".
struct DockerfileOutline {
    QList<DockerfileArgument> arguments;
    QStringList stages;
};

// Reads the ARG and FROM lines of a Dockerfile's text (instructions in any case, "\" line
// continuations, comments, quoted defaults). Text it does not understand is passed over.
DockerfileOutline readDockerfileOutline(const QString &text);

// A tag as the tool stores it: "web" -> "web:latest", "ghcr.io/o/app:1" unchanged. None for a
// name the tool refuses (upper case, spaces, an empty part, a bad tag or host).
std::optional<QString> normalizedBuildTag(const QString &text);

} // namespace moorline
