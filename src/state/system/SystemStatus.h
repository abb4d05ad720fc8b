#pragma once

#include <QString>

namespace moorline {

// What `system status` says about the service.
struct SystemStatus {
    bool running = false;
    // The tool's data folder as the running service reports it; empty when it does not say.
    QString appRoot;

    friend bool operator==(const SystemStatus &, const SystemStatus &) = default;
};

// Reads the status from its output: the JSON object of `--format json` (its "status" and
// "appRoot"), else the table of today's tool or the lines of a pre-1.0 one.
SystemStatus readSystemStatus(const QString &stdoutText, const QString &stderrText);

} // namespace moorline
