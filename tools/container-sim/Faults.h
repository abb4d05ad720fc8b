#pragma once

#include <QString>

namespace sim {

// Test faults. CONTAINER_SIM_FAULTS holds either inline JSON (starting with '{') or the
// path of a JSON file: an object from a command path ("list", "image list", "system status",
// or "*" for every command) to a fault:
//   {"sleepMs": 200, "stdout": "text", "stdoutMB": 5, "invalidUtf8": true,
//    "stderr": "text", "exit": 3, "signal": 9, "after": 1, "times": 1}
// With "after": N the first N calls of that command path against the state folder run as
// usual (they are counted in .sim-fault-calls) and the fault applies from then on; with
// "times": M it applies to M calls only, and the later ones run as usual again.
// The sleep comes first. A fault with only "sleepMs" then lets the command run normally;
// any other field replaces the command: the outputs are written, then the process raises
// "signal" on itself, or exits with "exit" (default 1 when "stderr" is given, else 0).
void applyFaults(const QString &commandPath);

} // namespace sim
