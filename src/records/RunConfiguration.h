#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace moorline {

// One published port of a run; id is the row's identity in the interface. The ports may be
// ranges ("8000-8009"); an empty host address means every interface.
struct RunPortMapping {
    QUuid id = QUuid::createUuid();
    QString hostPort{};
    QString containerPort{};
    QString hostAddress{};
    QString protocol = QStringLiteral("tcp");

    friend bool operator==(const RunPortMapping &, const RunPortMapping &) = default;
};

// One mount of a run. hostPath is an absolute path, a path starting with "~", or a named volume.
struct RunVolumeMapping {
    QUuid id = QUuid::createUuid();
    QString hostPath;
    QString containerPath;
    bool readOnly = false;

    friend bool operator==(const RunVolumeMapping &, const RunVolumeMapping &) = default;
};

// One environment variable of a run.
struct RunEnvVar {
    QUuid id = QUuid::createUuid();
    QString key;
    QString value;

    friend bool operator==(const RunEnvVar &, const RunEnvVar &) = default;
};

// The options of one container run, as the run sheet and the recreate operation fill them.
// Empty texts mean "not given" (the tool's default applies).
struct RunImageConfig {
    QString name;
    bool detach = false;
    QString cpus;   // as typed
    QString memory; // as typed, e.g. "2g" or "4096m"
    bool overrideEntrypoint = false;
    QString customEntrypointPath; // empty: write the pass-through script
    QList<RunPortMapping> ports;
    QList<RunVolumeMapping> volumes;
    QList<RunEnvVar> environment;
    QString command;      // replaces the image's default command
    QString extraArgs;    // further run options, one typed line
    QStringList networks; // attached in order; empty: the tool's default network

    friend bool operator==(const RunImageConfig &, const RunImageConfig &) = default;
};

inline size_t qHash(const RunPortMapping &port, size_t seed = 0) noexcept
{
    return qHashMulti(seed, port.id, port.hostPort, port.containerPort, port.hostAddress, port.protocol);
}

inline size_t qHash(const RunVolumeMapping &volume, size_t seed = 0) noexcept
{
    return qHashMulti(seed, volume.id, volume.hostPath, volume.containerPath, volume.readOnly);
}

inline size_t qHash(const RunEnvVar &variable, size_t seed = 0) noexcept
{
    return qHashMulti(seed, variable.id, variable.key, variable.value);
}

inline size_t qHash(const RunImageConfig &config, size_t seed = 0) noexcept
{
    seed = qHashMulti(seed, config.name, config.detach, config.cpus, config.memory, config.overrideEntrypoint,
                      config.customEntrypointPath, config.command, config.extraArgs, config.networks);
    seed = qHashRange(config.ports.cbegin(), config.ports.cend(), seed);
    seed = qHashRange(config.volumes.cbegin(), config.volumes.cend(), seed);
    return qHashRange(config.environment.cbegin(), config.environment.cend(), seed);
}

} // namespace moorline
