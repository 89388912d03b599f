/*
 * Starts child programs with posix_spawn and waits for them while running the caller's pending
 * work. SpawnProcess turns SpawnOptions into file actions and attributes held by two scope-bound
 * wrappers. SpawnAndWait adds the wait: a pidfd watched by WaitWithMessages, or WNOHANG polling
 * when no pidfd opens, then a reap. RunAndWait checks the program's folder, splits the parameter
 * text and starts "./name" inside that folder.
 */
#include "platform/process.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to every spawn so the child inherits the caller's environment.
extern char** environ;

namespace ulvex {
namespace {

// posix_spawn file actions released on every path out.
class SpawnActions {
public:
    // `ok_` records whether init succeeded, so the destructor releases only what was set up and
    // callers can refuse to go on.
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// posix_spawn attributes released on every path out.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

    // A new session, no blocked signals and the default handling of the
    // signals that end or concern a service. 0 or an error number.
    int startNewSession() {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // Without default handling, a signal the parent ignores would stay ignored in the child.
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGPWR, SIGCHLD}) sigaddset(&defaults, sig);
        int rc = posix_spawnattr_setsigmask(&attributes_, &none);
        // Each step runs only when the earlier ones succeeded, so `rc` ends as the first error
        // number or 0.
        rc = rc ? rc : posix_spawnattr_setsigdefault(&attributes_, &defaults);
        rc = rc ? rc
                : posix_spawnattr_setflags(&attributes_,
                                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return rc;
    }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137, as shells report it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // Any other status, such as a stopped child, gives -1.
    return -1;
}

// Reaps the ended child; -1 when it cannot be waited for.
int ReapChild(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        // An interrupted wait is retried, not taken as failure.
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? ExitCodeOf(status) : -1;
}

// Fallback for kernels without pidfds: poll the child with WNOHANG.
int PollUntilEnded(pid_t pid, const PendingWork& whileWaiting) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitCodeOf(status);
        // `done` of 0 means the child still runs, so the loop goes on.
        if (done < 0 && errno != EINTR) return -1;
        if (whileWaiting) whileWaiting();
        ::usleep(kPendingWorkIntervalMs * 1000);
    }
}

// A descriptor that becomes readable when the process ends; -1 on kernels
// without pidfds.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    // Fails with -1 when the kernel lacks the call, which sends WaitForChild to polling.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int WaitForChild(pid_t pid, const PendingWork& whileWaiting) {
    UniqueFd pidfd(OpenProcessDescriptor(pid));
    if (pidfd.get() < 0) return PollUntilEnded(pid, whileWaiting);
    // The result is ignored: ReapChild blocks in waitpid anyway, so a failed poll still ends with
    // the child reaped.
    WaitWithMessages(pidfd.get(), whileWaiting);
    return ReapChild(pid);
}

std::error_code CheckFolderCanBeEntered(const std::string& folder) {
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return {errno, std::generic_category()};
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    // X_OK on a folder tests search permission, which the child needs to make it its working
    // folder.
    if (::access(folder.c_str(), X_OK) != 0) return {errno, std::generic_category()};
    return {};
}

} // namespace

bool WaitWithMessages(int fd, const PendingWork& whileWaiting) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, kPendingWorkIntervalMs);
        // POLLHUP still counts as signalled; only POLLERR and POLLNVAL mean failure.
        if (ready > 0) return (entry.revents & (POLLERR | POLLNVAL)) == 0;
        // A timeout (0) or an interruption runs the pending work and waits again.
        if (ready < 0 && errno != EINTR) return false;
        if (whileWaiting) whileWaiting();
    }
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        char c = parameters[i];
        // Example: `a "b c" "x""y"` gives a, `b c` and `x"y`; the doubled quote inside quotes adds
        // one quote and skips the second.
        if (c == '"') {
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            // Set even for a lone quote, so `""` yields an empty argument.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // A quote left open keeps everything after it in the last argument.
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

SpawnResult SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    SpawnResult result;
    // Preset to EINVAL so every early return below reports a reason.
    result.error = EINVAL;
    if (argv.empty() || argv.front().empty()) return result;

    SpawnActions actions;
    if (!actions.ok()) return result;
    posix_spawn_file_actions_t* fa = actions.get();
    int rc = 0;
    // The `rc ? rc :` chain skips each later step once one fails, keeping the first error.
    if (options.inputFromNull) rc = rc ? rc : posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
    if (options.outputFd >= 0) {
        // `outputFd` wins over `appendOutputTo` when both are set.
        rc = rc ? rc : posix_spawn_file_actions_adddup2(fa, options.outputFd, 1);
        rc = rc ? rc : posix_spawn_file_actions_adddup2(fa, options.outputFd, 2);
    } else if (!options.appendOutputTo.empty()) {
        rc = rc ? rc
                : posix_spawn_file_actions_addopen(fa, 1, options.appendOutputTo.c_str(),
                                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Standard error is duplicated from the child's descriptor 1 after the open, so both
        // streams share one appending file.
        rc = rc ? rc : posix_spawn_file_actions_adddup2(fa, 1, 2);
    }
    if (options.closeOtherDescriptors) rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(fa, 3);
    // File actions run in the order added, so a relative `appendOutputTo` is opened from the
    // caller's folder before the change of folder.
    if (!options.workingFolder.empty())
        rc = rc ? rc : posix_spawn_file_actions_addchdir_np(fa, options.workingFolder.c_str());

    SpawnAttributes attributes;
    // A failed attribute init reports the preset EINVAL.
    if (!attributes.ok()) return result;
    if (options.newSession) rc = rc ? rc : attributes.startNewSession();
    if (rc != 0) {
        result.error = rc;
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The spawn calls take non-const pointers; the strings of `argv` stay alive across the call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // A name without '/' is searched in PATH by posix_spawnp; any other is used as given.
    const bool searchPath = argv.front().find('/') == std::string::npos;
    pid_t pid = 0;
    rc = searchPath ? ::posix_spawnp(&pid, args[0], fa, attributes.get(), args.data(), environ)
                    : ::posix_spawn(&pid, args[0], fa, attributes.get(), args.data(), environ);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.pid = pid;
    result.error = 0;
    return result;
}

int SpawnAndWait(const std::vector<std::string>& argv, const std::string& workingFolder,
                 const PendingWork& whileWaiting) {
    SpawnOptions options;
    options.workingFolder = workingFolder;
    options.closeOtherDescriptors = true;
    const SpawnResult started = SpawnProcess(argv, options);
    // A program that did not start gives -1, as the header promises.
    if (!started) return -1;
    return WaitForChild(started.pid, whileWaiting);
}

RunResult RunAndWait(std::string_view programPath, std::string_view parameters,
                     const PendingWork& whileWaiting) {
    RunResult result;
    const std::string path(programPath);
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/opt/t/run" gives the folder "/opt/t/" and the name "run"; a bare "run" gives the folder
    // ".".
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);

    result.folderError = CheckFolderCanBeEntered(folder);
    if (result.folderError) return result;

    // A 10-character name with 501 characters of parameters gives 512 and is accepted; 502 gives
    // 513 and returns exit code -1 with no folder error.
    const std::size_t commandLength = fileName.size() + 1 + parameters.size();
    if (fileName.empty() || fileName.size() > kMaxCommandLength || commandLength > kMaxCommandLength)
        return result;

    // The program is started by its file name inside its own folder, which
    // becomes its working folder.
    std::vector<std::string> argv{"./" + fileName};
    // The "./" prefix keeps SpawnProcess from searching PATH, and the relative path resolves after
    // the child has entered `folder`.
    for (std::string& argument : SplitParameters(parameters)) argv.push_back(std::move(argument));
    result.exitCode = SpawnAndWait(argv, folder, whileWaiting);
    return result;
}

} // namespace ulvex
