/*
 * Lowers the calling thread's CPU and I/O priority through setpriority, sched_setscheduler and the
 * raw ioprio_set system call. None of the return values is checked.
 */
#include "service/idle_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ulvex {

namespace {

constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

} // namespace

void SetIdlePriority()
{
    setpriority(PRIO_PROCESS, 0, 19);
    sched_param param{};
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &param);
    // The priority value is the class shifted left by 13: 3 << 13 gives 24576. A "who" of 0 means
    // the caller.
    syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
}

} // namespace ulvex
