#pragma once

#include "Dockerfile.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace sim {

// One step of a build as BuildKit shows it: its header name, the sub-task and output lines it
// prints, and how it ends.
struct BuildStep {
    QString name = {};
    QStringList tasks = {};// "transferring dockerfile: 112B done"
    QStringList output = {};// a RUN command's own lines
    QString cacheKey = {};// empty: never cached
    int exitCode = 0;   // a RUN that fails: its exit status
    QString error = {};// the ERROR: text of a failing step
};

// What a build does: its steps in order and the configuration of the image it makes.
struct BuildPlan {
    QList<BuildStep> steps;
    QStringList baseImages; // normalised references the build pulls
    QJsonObject config;     // Env, Cmd, Entrypoint, WorkingDir, ExposedPorts, Labels, User
    QStringList history;    // created_by texts
    QString failure;        // a reason the build fails before any Dockerfile step
};

struct BuildInputs {
    Dockerfile dockerfile;
    qint64 dockerfileBytes = 0;
    QString contextDir;
    QString target;
    QHash<QString, QString> buildArgs;
    QJsonObject extraLabels;
    // The configuration of a base image (pulled by the caller), by normalised reference.
    std::function<QJsonObject(const QString &reference)> baseConfig;
};

// The steps and the image configuration of a build; base images are named in the plan before
// baseConfig is asked about them.
BuildPlan planBuild(const BuildInputs &inputs);

// The normalised base images the target's stages need (without "scratch" and stage names).
QStringList neededBaseImages(const BuildInputs &inputs, QString *failure);

} // namespace sim
