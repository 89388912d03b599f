#pragma once

// Switching the computer off after a run that asked for it.

namespace ulvex {

// Flags of a shutdown request; they combine.
enum ExitFlags : unsigned {
    ewShutdown = 0x01,
    ewForce = 0x04,
    ewPowerOff = 0x08,
};

// The environment variable naming a command that replaces the real shutdown
// (run through /bin/sh -c). Tests always set it.
inline constexpr const char* kShutdownCommandVariable = "ULVEXBACKUP_SHUTDOWN_COMMAND";

// Asks the system to power off: `systemctl poweroff`, with ewForce
// `systemctl poweroff --force`. When ULVEXBACKUP_SHUTDOWN_COMMAND is set (even
// to an empty text), that command runs instead as `/bin/sh -c COMMAND poweroff
// [--force]` ($0 is "poweroff", $1 is "--force" for a forced request).
// Returns true when the request was accepted (the command exited with 0).
bool ShutdownWindows(unsigned flags);

} // namespace ulvex
