#pragma once

#include <csignal>
#include <sys/types.h>

namespace ulvex::test {

// Sends `signal` to the child `pid` (a server a fixture started) and waits
// for it up to five seconds; one that does not end by then is killed. `pid`
// becomes -1. Nothing happens when `pid` is not positive.
void EndChildProcess(pid_t& pid, int signal = SIGTERM);

} // namespace ulvex::test
