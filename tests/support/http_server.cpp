/*
 * Starts python3's http.server as a child on the port a ReservedPort holds, with its output
 * discarded, and waits until a connection succeeds or the child exits; stop() and the destructor
 * pass the pid to EndChildProcess.
 */
#include "support/http_server.h"

#include "support/child_process.h"
#include "support/wait_until.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ulvex::test {

namespace {

// While only the reserved socket holds the port, a connect is refused, so success here means the
// server is listening.
bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

} // namespace

HttpServer::HttpServer(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
    std::vector<std::string> args{"/usr/bin/python3", "-m",          "http.server",
                                  std::to_string(port()), "--bind",  "127.0.0.1",
                                  "--directory",        folder_.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null so the server's messages do not mix into the
    // test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start the HTTP server");
    }
    bool ended = false;
    const bool up = WaitUntil(
        [&] {
            // Reaping with WNOHANG detects a child that already exited, for example one that could
            // not bind, so the wait ends early instead of lasting 20 s.
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            return ended || accepts(port());
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    // The exited child was reaped above, so its pid is dropped before stop() runs.
    if (ended)
        pid_ = -1;
    if (!up || ended) {
        stop();
        throw std::runtime_error("the HTTP server did not start");
    }
}

HttpServer::~HttpServer()
{
    stop();
}

std::string HttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + "/" + path;
}

void HttpServer::stop()
{
    EndChildProcess(pid_);
}

} // namespace ulvex::test
