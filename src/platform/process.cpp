#include "platform/process.h"

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ulvex {
namespace {

// posix_spawn file actions released on every path out.
class SpawnActions {
public:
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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reaps the ended child; -1 when it cannot be waited for.
int ReapChild(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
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
        if (done < 0 && errno != EINTR) return -1;
        if (whileWaiting) whileWaiting();
        ::usleep(kPendingWorkIntervalMs * 1000);
    }
}

// A descriptor that becomes readable when the process ends; -1 on kernels
// without pidfds.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int WaitForChild(pid_t pid, const PendingWork& whileWaiting) {
    FileDescriptor pidfd(OpenProcessDescriptor(pid));
    if (pidfd.get() < 0) return PollUntilEnded(pid, whileWaiting);
    WaitWithMessages(pidfd.get(), whileWaiting);
    return ReapChild(pid);
}

std::error_code CheckFolderCanBeEntered(const std::string& folder) {
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return {errno, std::generic_category()};
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    if (::access(folder.c_str(), X_OK) != 0) return {errno, std::generic_category()};
    return {};
}

} // namespace

bool WaitWithMessages(int fd, const PendingWork& whileWaiting) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, kPendingWorkIntervalMs);
        if (ready > 0) return (entry.revents & (POLLERR | POLLNVAL)) == 0;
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
        if (c == '"') {
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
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
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

int SpawnAndWait(const std::vector<std::string>& argv, const std::string& workingFolder,
                 const PendingWork& whileWaiting) {
    if (argv.empty() || argv.front().empty()) return -1;

    SpawnActions actions;
    if (!actions.ok()) return -1;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0)
        return -1;
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return -1;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const bool searchPath = argv.front().find('/') == std::string::npos;
    pid_t pid = 0;
    int rc = searchPath ? ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ)
                        : ::posix_spawn(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    if (rc != 0) return -1;
    return WaitForChild(pid, whileWaiting);
}

RunResult RunAndWait(std::string_view programPath, std::string_view parameters,
                     const PendingWork& whileWaiting) {
    RunResult result;
    const std::string path(programPath);
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);

    result.folderError = CheckFolderCanBeEntered(folder);
    if (result.folderError) return result;

    const std::size_t commandLength = fileName.size() + 1 + parameters.size();
    if (fileName.empty() || fileName.size() > kMaxCommandLength || commandLength > kMaxCommandLength)
        return result;

    // The program is started by its file name inside its own folder, which
    // becomes its working folder.
    std::vector<std::string> argv{"./" + fileName};
    for (std::string& argument : SplitParameters(parameters)) argv.push_back(std::move(argument));
    result.exitCode = SpawnAndWait(argv, folder, whileWaiting);
    return result;
}

} // namespace ulvex
