/*
 * Powers the machine off with systemctl poweroff, or with the command from
 * kShutdownCommandVariable run through /bin/sh when that variable is set, even to empty text. Only
 * the ewForce flag is read, and the result is whether the command exited with 0.
 */
#include "platform/shutdown.h"

#include "platform/process.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace ulvex {

bool ShutdownWindows(unsigned flags) {
    const bool force = (flags & ewForce) != 0;
    std::vector<std::string> argv;
    const char* replacement = std::getenv(kShutdownCommandVariable);
    if (replacement != nullptr) {
        argv = {"/bin/sh", "-c", replacement, "poweroff"};
    } else {
        argv = {"systemctl", "poweroff"};
    }
    // Appended last, so with the replacement command it arrives as $1, after the "poweroff" that
    // serves as $0.
    if (force) argv.emplace_back("--force");
    return SpawnAndWait(argv, {}) == 0;
}

} // namespace ulvex
