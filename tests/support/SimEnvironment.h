#pragma once

#include "support/EnvironmentOverrides.h"

#include <QString>

namespace moorline {
class ContainerCLI;
}

namespace moorline::test {

class TempHome;

// The stand-in `container` executable built with the tests.
QString simToolPath();

// Gives the stand-in tool a kernel file written in `folder`, so containers can run
// (gtest assertions: the caller checks HasFatalFailure()).
void setSimKernel(ContainerCLI &tool, const QString &folder);

// The stand-in tool's environment for one test or benchmark: its data folder in a temporary
// home (CONTAINER_APP_ROOT, which the app reads too), pulls without delay, none of its faults,
// catalog, older output shapes or older macOS, and the seed of its list orders as given; with
// Seed::Demo, its demo state (`container sim seed-demo`: the service running, containers,
// images, volumes, networks, snapshots). Every variable the stand-in reads has its old value
// back on destruction, also one a test set by itself.
class SimEnvironment {
  public:
    enum class Seed { Empty, Demo };

    explicit SimEnvironment(const TempHome &home, Seed seed = Seed::Empty);

    QString appRoot() const { return m_appRoot; }
    // Sets a variable for the lifetime of this environment.
    void setVariable(const char *name, const QString &value);
    // What went wrong while seeding; empty when the state is in place.
    QString failure() const { return m_failure; }
    bool isReady() const { return m_failure.isEmpty(); }

  private:
    EnvironmentOverrides m_variables;
    QString m_appRoot;
    QString m_failure;
};

} // namespace moorline::test
