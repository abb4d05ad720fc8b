#pragma once

#include "records/ContainerSettings.h"

#include <QString>

#include <qcorotask.h>

namespace moorline {

// What the tool keeps of a container in its folder (<data folder>/containers/<id>/) and not in
// its record: whether the container goes when it stops (options.json, {"autoRemove": …}) and
// the kernel it boots (kernel.json, whose "path" names the folder's own copy, kernel.bin).
struct ContainerFolderSettings {
    bool autoRemove = false;
    // The container's kernel file when it is not the tool's default kernel; empty otherwise.
    QString customKernel;
};

// Reads the folder; a missing or unreadable file gives its default. defaultKernel is the tool's
// default kernel file (empty when there is none: then any kernel the folder names is its own).
ContainerFolderSettings readContainerFolder(const QString &folder, const QString &defaultKernel);

// A copy of a kernel file that outlives the container's folder, in keepFolder under a name taken
// from its content, so one kernel is kept once. A file outside containerFolder needs no copy and
// is given back as it is.
struct KeptKernel {
    QString path;
    QString error; // why no copy could be made
};
KeptKernel keepKernel(const QString &kernel, const QString &containerFolder, const QString &keepFolder);

// The folder settings of the container with this id in the tool's data folder, read (and a custom
// kernel kept in Moorline's data folder) on a worker thread, put on the settings: autoRemove, and
// kernel as the kept copy. The error says why a custom kernel could not be kept; then the
// settings' kernel is left empty.
struct FolderReading {
    ContainerSettings settings;
    QString error;
};
QCoro::Task<FolderReading> withContainerFolder(ContainerSettings settings, QString id);

} // namespace moorline
