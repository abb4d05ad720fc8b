#pragma once

#include "StateStore.h"

#include <QStringList>

namespace sim {

// Every command gets the state store (not yet loaded) and the arguments after its name.
using Command = void (*)(StateStore &store, const QStringList &args);

// Containers
void cmdList(StateStore &store, const QStringList &args);
void cmdInspect(StateStore &store, const QStringList &args);
void cmdStart(StateStore &store, const QStringList &args);
void cmdStop(StateStore &store, const QStringList &args);
void cmdKill(StateStore &store, const QStringList &args);
void cmdDelete(StateStore &store, const QStringList &args);
void cmdPrune(StateStore &store, const QStringList &args);
void cmdLogs(StateStore &store, const QStringList &args);
void cmdSimLog(StateStore &store, const QStringList &args);
void cmdRun(StateStore &store, const QStringList &args);
void cmdCreate(StateStore &store, const QStringList &args);
void cmdExec(StateStore &store, const QStringList &args);
void cmdStats(StateStore &store, const QStringList &args);
void cmdExport(StateStore &store, const QStringList &args);

// Images
void cmdImageList(StateStore &store, const QStringList &args);
void cmdImagePull(StateStore &store, const QStringList &args);
void cmdImageDelete(StateStore &store, const QStringList &args);
void cmdImageInspect(StateStore &store, const QStringList &args);
void cmdImagePrune(StateStore &store, const QStringList &args);

// Registries (signed-in servers)
void cmdRegistryLogin(StateStore &store, const QStringList &args);
void cmdRegistryLogout(StateStore &store, const QStringList &args);
void cmdRegistryList(StateStore &store, const QStringList &args);

// Volumes
void cmdVolumeList(StateStore &store, const QStringList &args);
void cmdVolumeCreate(StateStore &store, const QStringList &args);
void cmdVolumeDelete(StateStore &store, const QStringList &args);
void cmdVolumeInspect(StateStore &store, const QStringList &args);
void cmdVolumePrune(StateStore &store, const QStringList &args);

// Networks
void cmdNetworkList(StateStore &store, const QStringList &args);
void cmdNetworkCreate(StateStore &store, const QStringList &args);
void cmdNetworkDelete(StateStore &store, const QStringList &args);
void cmdNetworkInspect(StateStore &store, const QStringList &args);
void cmdNetworkPrune(StateStore &store, const QStringList &args);

// Builds and the builder container
void cmdBuild(StateStore &store, const QStringList &args);
void cmdBuilderStart(StateStore &store, const QStringList &args);
void cmdBuilderStatus(StateStore &store, const QStringList &args);
void cmdBuilderStop(StateStore &store, const QStringList &args);
void cmdBuilderDelete(StateStore &store, const QStringList &args);

// System
void cmdSystemStatus(StateStore &store, const QStringList &args);
void cmdSystemStart(StateStore &store, const QStringList &args);
void cmdSystemStop(StateStore &store, const QStringList &args);
void cmdKernelSet(StateStore &store, const QStringList &args);
void cmdSystemVersion(StateStore &store, const QStringList &args);
void cmdSystemDf(StateStore &store, const QStringList &args);

// Stand-in only
void cmdSeedDemo(StateStore &store, const QStringList &args);
void cmdSimService(StateStore &store, const QStringList &args);
// Re-writes JSON from stdin in the tool's layout (--compact or --pretty); for checking the writer.
void cmdSimJson(StateStore &store, const QStringList &args);
// `run --detach` of a container labelled as a machine's backing container.
void cmdSimMachine(StateStore &store, const QStringList &args);

} // namespace sim
