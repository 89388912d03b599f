#include "support/child_process.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvex::test {

void EndChildProcess(pid_t& pid, int signal)
{
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            pid = -1;
            return;
        }
        ::usleep(50 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace ulvex::test
