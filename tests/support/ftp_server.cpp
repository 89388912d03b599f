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
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace ulvex::test {
namespace {

// Reads what the script prints up to the "PORT n" line, which comes once it
// listens; empty when it ends or the time runs out first.
std::string readStartLines(int fd, std::chrono::milliseconds limit)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0)
            continue;
        char buffer[128];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        text.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = text.find("PORT ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return text;
    }
    return {};
}

// The value of the line "<name> value" in the start lines.
std::string lineValue(const std::string& text, const std::string& name)
{
    const std::string prefix = name + " ";
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n'))
        return {};
    const std::size_t end = text.find('\n', at);
    return text.substr(at + prefix.size(), end - at - prefix.size());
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
    if (options_.faults) {
        args.push_back("--fault-file");
        args.push_back(faultFile().string());
    }
    if (options_.throttle > 0) {
        args.push_back("--throttle");
        args.push_back(std::to_string(options_.throttle));
    }
    if (options_.tls != FtpServerTls::None) {
        args.push_back("--tls-cert");
        args.push_back((options_.certificate.empty() ? dir_.path() / "server.pem" : options_.certificate).string());
        if (options_.tls == FtpServerTls::Required)
            args.push_back("--tls-required");
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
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
    const std::string started = readStartLines(out[0], std::chrono::seconds(20));
    ::close(out[0]);
    port_ = std::atoi(lineValue(started, "PORT").c_str());
    publicKeyPin_ = lineValue(started, "KEY");
    if (port_ <= 0) {
        stop(SIGKILL);
        throw std::runtime_error("the FTP test server did not start: " + log());
    }
}

void FtpTestServer::stop(int signal)
{
    EndChildProcess(pid_, signal);
}

void FtpTestServer::kill() { stop(SIGKILL); }

void FtpTestServer::setFault(const std::string& line) const
{
    std::ofstream(faultFile()) << line << "\n";
}

void FtpTestServer::clearFault() const
{
    std::error_code ec;
    std::filesystem::remove(faultFile(), ec);
}

std::string FtpTestServer::log() const { return readFile(dir_.path() / "server.log"); }

} // namespace ulvex::test
