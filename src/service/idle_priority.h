#pragma once

namespace ulvex {

// Puts the calling thread, and every thread it starts afterwards, into the
// idle class: nice 19, SCHED_IDLE and the idle I/O priority class. Called
// first thing, before any thread exists, it covers the whole process. Parts
// the system refuses are left as they are.
void SetIdlePriority();

} // namespace ulvex
