#pragma once

// Runs the real service program for end-to-end tests: a temporary data
// folder, a configuration written by WriteServiceConfig, a status port
// reserved for the test, a harmless shutdown recorder, a fast main-loop cycle,
// and a status client.

#include "common/file_names.h"
#include "common/service_config.h"
#include "common/status_client.h"
#include "support/reserved_port.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ulvex::test {

using namespace std::chrono_literals;

// Language texts as the desktop program would pass them: text n is "T<n>".
inline std::vector<std::string> NumberedTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i <= kHighestLanguageText; ++i)
        texts.push_back("T" + std::to_string(i));
    return texts;
}

inline TableRow DiskJob(const std::string& active, const std::string& name,
                        const std::string& source, const std::string& target,
                        const std::string& subDirs = "Y", const std::string& mask = "*.*")
{
    return {active, name, source, mask, subDirs, target, ""};
}

// Mail of every report to "admin@example.org" through the SMTP server on
// 127.0.0.1 (the harness's SMTP port), subject "Nightly".
inline void MailReports(ServiceConfig& c)
{
    c.sendMail = true;
    c.internetAccess = 1;
    c.smtpServer = "127.0.0.1";
    c.mailFrom = "agent@example.org";
    c.recipients = {"admin@example.org"};
    c.subject = "Nightly";
}

class ServiceHarness {
public:
    ServiceHarness()
        : data_(dir_.path() / "data")
    {
        std::filesystem::create_directories(data_);
        names_ = fileNames();
        env_["ULVEXBACKUP_DATA_DIR"] = data_.string();
        env_["ULVEXBACKUP_STATUS_PORT"] = std::to_string(statusPort_.port());
        // Nobody listens there: mail fails unless a test starts its server.
        env_["ULVEXBACKUP_SMTP_PORT"] = std::to_string(noSmtpServer_.port());
        env_["ULVEXBACKUP_SHUTDOWN_COMMAND"] =
            "echo \"$0 $1\" >> '" + (dir_.path() / "shutdown.log").string() + "'";
        env_["ULVEXBACKUP_SERVICE_CYCLE_MS"] = "50";
        env_["ULVEXBACKUP_SERVICE_PRIORITY"] = "normal";
    }
    ~ServiceHarness() { kill(); }
    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    const TempDir& dir() const { return dir_; }
    const std::filesystem::path& data() const { return data_; }
    const TFenP& names() const { return names_; }
    std::uint16_t statusPort() const { return statusPort_.port(); }
    std::map<std::string, std::string>& env() { return env_; }
    std::filesystem::path reportFolder() const { return data_ / "Reports"; }
    std::filesystem::path shutdownLog() const { return dir_.path() / "shutdown.log"; }

    // A configuration with the numbered texts, reports saved to the data
    // folder's "Reports" and no mail.
    ServiceConfig baseConfig() const
    {
        ServiceConfig c;
        c.languageTexts = NumberedTexts();
        c.reportPath = reportFolder().string();
        c.diskJobs = {{"Active", "Name", "Source", "Mask", "SubDirs", "Destination", "Last"}};
        c.ftpJobs = {{"Active", "Name", "Source", "Mask", "SubDirs", "Last"}};
        c.imFolders = {{"Active", "Name", "Source", "SubDirs"}};
        c.ignoreList.clear();
        return c;
    }

    void writeConfig(const ServiceConfig& config)
    {
        std::string error;
        ASSERT_TRUE(WriteServiceConfig(names_, config, &error)) << error;
    }

    // Starts the service and waits until it answers on its status port. The
    // port is reserved for this harness, so no other test's program can
    // hold it.
    void start()
    {
        launch();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return connect() || !running(); }));
        ASSERT_TRUE(client_.Connected()) << "the service did not open its status port";
    }

    // The state the service last wrote for the service control.
    int writtenState() const
    {
        std::ifstream in(data_ / "service" / "ulvexbackupagent.state");
        int state = 0;
        in >> state;
        return state;
    }

    // Starts the service program without waiting for anything.
    void launch()
    {
        ASSERT_LT(pid_, 0) << "already started";
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq != std::string::npos)
                all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : env_)
            all[k] = v;
        std::vector<std::string> entries;
        for (const auto& [k, v] : all)
            entries.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = std::string(ULVEX_BINARY_DIR) + "/bin/UlvexBackupService";
        if (fileSizeBlocks_ == 0) {
            char* argv[] = {program.data(), nullptr};
            ASSERT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
            return;
        }
        // The shell limits the file size and ignores SIGXFSZ, then becomes
        // the service: a write beyond the limit fails with EFBIG, as on a
        // full disk.
        std::string shell = "/bin/sh";
        std::string flag = "-c";
        std::string script = "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeBlocks_) + " && exec \"$0\"";
        char* argv[] = {shell.data(), flag.data(), script.data(), program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, shell.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }

    // The service started next may write no file larger than `blocks` times
    // 512 bytes (0: no limit).
    void limitFileSize(unsigned long blocks) { fileSizeBlocks_ = blocks; }

    // Ends the service at once (SIGKILL), as a crash or a power cut would.
    void crash()
    {
        client_.Disconnect();
        kill();
    }

    // A fresh connection to the status port.
    bool connect()
    {
        std::string error;
        return client_.Connect(statusPort_.port(), error);
    }

    std::optional<TAgentStatus> exchange(std::int32_t command = 0)
    {
        std::string error;
        if (!client_.Connected() && !connect())
            return std::nullopt;
        auto reply = client_.Exchange(command, error);
        // The service closes a connection that stayed silent for its idle
        // time (a long run): a new one is asked once.
        if (!reply && connect())
            reply = client_.Exchange(command, error);
        EXPECT_TRUE(reply) << error;
        return reply;
    }

    // Report files that are complete ("<eof>" written), oldest name first.
    std::vector<std::filesystem::path> finishedReports() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(reportFolder(), ec))
            if (e.path().extension() == ".rep" &&
                readFile(e.path()).find("\r\n<eof>\r\n") != std::string::npos)
                found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Waits until `count` reports are finished and the service is idle again.
    std::vector<std::filesystem::path> waitForReports(std::size_t count)
    {
        EXPECT_TRUE(WaitUntil([&] { return finishedReports().size() >= count; }, 60s))
            << "reports finished: " << finishedReports().size();
        EXPECT_TRUE(WaitUntil([&] {
            auto r = exchange(0);
            return r && !r->busy;
        }));
        return finishedReports();
    }

    bool running()
    {
        if (pid_ < 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exitStatus_ = status;
            return false;
        }
        return true;
    }

    // Waits up to `limit` for the service to end by itself; its exit code,
    // or -1 when it did not end.
    int waitForExit(std::chrono::milliseconds limit = 30s)
    {
        if (!WaitUntil([&] { return !running(); }, limit))
            return -1;
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : 128 + WTERMSIG(exitStatus_);
    }

    // Asks the service to stop (SIGTERM) and waits for its end.
    int stop(std::chrono::milliseconds limit = 30s)
    {
        client_.Disconnect();
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        return waitForExit(limit);
    }

    pid_t pid() const { return pid_; }

private:
    TFenP fileNames()
    {
        ScopedEnv dataDir("ULVEXBACKUP_DATA_DIR", data_.string());
        TFenP names;
        InitFileNames(names, "");
        return names;
    }
    void kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    TempDir dir_;
    std::filesystem::path data_;
    ReservedPort statusPort_;
    ReservedPort noSmtpServer_;
    TFenP names_;
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
    int exitStatus_ = 0;
    unsigned long fileSizeBlocks_ = 0;
    StatusClient client_{std::chrono::milliseconds(2000)};
};

} // namespace ulvex::test
