/*
 * Implements the child shutdown: send a signal, poll waitpid every 50 ms for up to five seconds,
 * then fall back to SIGKILL and a blocking wait.
 */
#include "support/child_process.h"

#include "support/wait_until.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvex::test {

void EndChildProcess(pid_t& pid, int signal)
{
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    const bool ended = WaitUntil(
        [&] {
            const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            // ECHILD means the child was already reaped, so it counts as ended.
            return done == pid || (done < 0 && errno == ECHILD);
        },
        std::chrono::seconds(5), std::chrono::milliseconds(50));
    if (ended) {
        pid = -1;
        return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace ulvex::test
