#pragma once

// Starting other programs and waiting for them without blocking the owner's
// own work.

#include <functional>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ulvex {

// Work the waiting thread does while it waits: typically running the pending
// events of its owner's queue. May be empty.
using PendingWork = std::function<void()>;

// How often a waiting thread runs its pending work.
inline constexpr int kPendingWorkIntervalMs = 50;

// Waits until the file descriptor becomes readable (a pidfd when the process
// has ended, an eventfd or pipe when it was signalled), running `whileWaiting`
// about every kPendingWorkIntervalMs meanwhile. Returns true when the
// descriptor was signalled, false when the wait failed.
bool WaitWithMessages(int fd, const PendingWork& whileWaiting = {});

// Splits a parameter text into arguments: blanks and tabs separate them, a
// pair of double quotes groups blanks into one argument (the quotes are
// dropped), "" inside quotes gives one quote character.
std::vector<std::string> SplitParameters(std::string_view parameters);

// How SpawnProcess starts a program. Without options the child inherits the
// caller's working folder, standard streams and descriptors.
struct SpawnOptions {
    std::string workingFolder;          // empty: the caller's
    bool inputFromNull = false;         // standard input from /dev/null
    int outputFd = -1;                  // when >= 0: standard output and error go there
    std::string appendOutputTo;         // when set: standard output and error are
                                        // appended to this file (created 0600)
    bool closeOtherDescriptors = false; // only 0, 1 and 2 are inherited
    bool newSession = false;            // own session, no blocked signals, default
                                        // handling of the termination signals
};

struct SpawnResult {
    pid_t pid = -1;
    int error = 0;  // errno-style reason when the program was not started
    explicit operator bool() const { return pid > 0; }
};

// Starts argv[0] (a path, or a bare name searched in PATH) as set out by
// `options`, without waiting for it. Every setup step is checked: a step
// that fails starts nothing.
SpawnResult SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options);

// Starts argv[0] (a path, or a bare name searched in PATH) in
// `workingFolder` (empty: the current one) with no descriptors beyond
// 0, 1 and 2 inherited, and waits for it to end. Returns its exit code,
// 128 + the signal number when a signal ended it, or -1 when it could not be
// started.
int SpawnAndWait(const std::vector<std::string>& argv, const std::string& workingFolder,
                 const PendingWork& whileWaiting = {});

struct RunResult {
    // The program's exit code; -1 when it could not be started.
    int exitCode = -1;
    // Set when the program's folder could not be entered; the program was
    // not started then.
    std::error_code folderError;
};

// Longest program file name and longest command line (file name, a blank,
// the parameters) that RunAndWait accepts.
inline constexpr std::size_t kMaxCommandLength = 512;

// Runs the program at `programPath` with the parameter text, its own folder
// as working folder, and waits for it. The caller's working folder is never
// changed.
RunResult RunAndWait(std::string_view programPath, std::string_view parameters,
                     const PendingWork& whileWaiting = {});

} // namespace ulvex
