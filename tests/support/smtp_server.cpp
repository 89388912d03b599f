/*
 * Runs a Python SMTP script as a child that writes messages into the folder and prints its port as
 * the first line of its standard output. The constructor reads that line; setFault writes or
 * removes the fault file whose path the script was given. messages() rereads every .txt file on
 * each call and splits it into envelope lines before the first blank line and the raw content
 * after it; waitForMessages polls messages().
 */
#include "support/smtp_server.h"

#include "support/child_process.h"
#include "support/wait_until.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ulvex::test {

namespace {

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty items are dropped: "a,,b," yields "a" and "b".
std::vector<std::string> splitComma(const std::string& text)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

} // namespace

// Reads lines only up to the first empty one (after dropping a trailing CR) and matches "name:"
// case-insensitively at the line start; for "Subject" the line "subject:  Hi" gives "Hi". Leading
// spaces are stripped, tabs are not, and continuation lines are not joined.
std::string SmtpServer::Message::header(const std::string& name) const
{
    std::istringstream in(content);
    std::string line;
    const std::string prefix = name + ":";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if (line.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            std::string value = line.substr(prefix.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

std::string SmtpServer::Message::body() const
{
    // The CRLF blank line is tried first, then a bare-LF one; with neither the body is empty.
    const auto end = content.find("\r\n\r\n");
    if (end != std::string::npos)
        return content.substr(end + 4);
    const auto lf = content.find("\n\n");
    return lf == std::string::npos ? std::string() : content.substr(lf + 2);
}

SmtpServer::SmtpServer(std::filesystem::path folder, std::vector<std::string> refused, int port)
    : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
    const std::string script = std::string(ULVEX_SOURCE_DIR) + "/tests/support/smtp_server.py";
    std::vector<std::string> args{"/usr/bin/python3", script, "--dir", folder_.string(),
                                  "--port", std::to_string(port),
                                  "--fault-file", (folder_ / "fault").string()};
    for (const auto& r : refused) {
        args.emplace_back("--refuse-recipient");
        args.push_back(r);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end; its copy of the read end is closed so
    // only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits without printing gives end of file
    // rather than a 20 s wait.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the SMTP server");
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Stops at the first newline, after 20 s or when the pipe ends; each poll waits at most 100 ms
    // so the deadline is checked often.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // atoi stops at the newline, so "2525\n" gives 2525; an empty or non-numeric line gives 0,
    // treated as failure.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        stop();
        throw std::runtime_error("the SMTP server did not report its port");
    }
}

SmtpServer::~SmtpServer()
{
    stop();
}

void SmtpServer::stop()
{
    EndChildProcess(pid_);
}

// An empty fault removes the file, with a missing file ignored through ec; otherwise the file
// holds the fault and a newline.
void SmtpServer::setFault(const std::string& fault) const
{
    std::error_code ec;
    if (fault.empty())
        std::filesystem::remove(folder_ / "fault", ec);
    else
        std::ofstream(folder_ / "fault") << fault << "\n";
}

std::vector<SmtpServer::Message> SmtpServer::messages() const
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    // Directory order is unspecified, so paths are sorted by name.
    std::sort(files.begin(), files.end());
    std::vector<Message> result;
    for (const auto& f : files) {
        const std::string text = readAll(f);
        const auto split = text.find("\n\n");
        // A file with no blank line has no envelope end and is skipped.
        if (split == std::string::npos)
            continue;
        Message m;
        std::istringstream head(text.substr(0, split));
        std::string line;
        while (std::getline(head, line)) {
            if (line.rfind("HELO: ", 0) == 0)
                m.helo = line.substr(6);
            else if (line.rfind("FROM: ", 0) == 0)
                m.from = line.substr(6);
            else if (line.rfind("TO: ", 0) == 0)
                m.to = splitComma(line.substr(4));
        }
        m.content = text.substr(split + 2);
        result.push_back(std::move(m));
    }
    return result;
}

std::vector<SmtpServer::Message> SmtpServer::waitForMessages(std::size_t count, int seconds) const
{
    std::vector<Message> found;
    // found keeps the last list read, which holds fewer than count messages when time runs out.
    WaitUntil([&] { return (found = messages()).size() >= count; }, std::chrono::seconds(seconds),
              std::chrono::milliseconds(50));
    return found;
}

} // namespace ulvex::test
