/*
 * Runs a Python FTP server script as a child process for tests and learns its port from the
 * child's standard output. The constructor creates the home folders and starts the child. start
 * builds arguments from the options, sends the child's standard output to a pipe and its standard
 * error to a log file in dir_, then reads the "PORT n" line. Stopping goes through
 * EndChildProcess: the destructor sends SIGTERM and kill sends SIGKILL. log() returns the error
 * file's text for failure messages.
 */
#include "support/ftp_server.h"

#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace ulvex::test {
namespace {

// Reads the "PORT n" line the script prints once it listens.
int readPort(int fd, std::chrono::milliseconds limit)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The timeout is kept at least 1 ms. A deadline already passed would otherwise give 0, a
        // busy spin, or a negative value, which makes poll wait forever.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0)
            continue;
        char buffer[128];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file means the script exited before printing its port; that and a read error both
        // give 0.
        if (n <= 0)
            return 0;
        text.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = text.find("PORT ");
        // Parses only once a newline follows "PORT ", so a number split across reads is not taken
        // half-received.
        const std::size_t end = text.find('\n', at == std::string::npos ? 0 : at);
        if (at != std::string::npos && end != std::string::npos)
            return std::atoi(text.c_str() + at + 5);
    }
    return 0;
}

} // namespace

FtpTestServer::FtpTestServer(FtpServerOptions options) : options_(std::move(options))
{
    std::filesystem::create_directories(home());
    if (options_.anonymous)
        std::filesystem::create_directories(anonymousHome());
    start();
}

FtpTestServer::~FtpTestServer() { stop(SIGTERM); }

void FtpTestServer::start()
{
    const std::string script = std::string(ULVEX_SOURCE_DIR) + "/tests/support/ftp_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, "--home", home().string(),
                                     "--user", options_.user, "--password", options_.password};
    if (options_.anonymous) {
        args.push_back("--anonymous-home");
        args.push_back(anonymousHome().string());
    }
    if (options_.spaceKb >= 0) {
        args.push_back("--space-kb");
        args.push_back(std::to_string(options_.spaceKb));
    }
    if (options_.closeAfterLogin > 0) {
        args.push_back("--close-after-login");
        args.push_back(std::to_string(options_.closeAfterLogin));
    }
    if (options_.throttle > 0) {
        args.push_back("--throttle");
        args.push_back(std::to_string(options_.throttle));
    }
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must stay alive until posix_spawn has
    // run.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the script after exec; only the dup2 copy on standard
    // output survives there.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string logPath = (dir_.path() / "server.log").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start the FTP test server");
    }
    port_ = readPort(out[0], std::chrono::seconds(20));
    ::close(out[0]);
    if (port_ <= 0) {
        // A throwing constructor never runs the destructor, so the child is killed here before the
        // error propagates.
        stop(SIGKILL);
        throw std::runtime_error("the FTP test server did not start: " + log());
    }
}

void FtpTestServer::stop(int signal)
{
    EndChildProcess(pid_, signal);
}

void FtpTestServer::kill() { stop(SIGKILL); }

std::string FtpTestServer::log() const { return readFile(dir_.path() / "server.log"); }

} // namespace ulvex::test
