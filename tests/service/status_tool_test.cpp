/*
 * Runs the built ulvexstatus binary against a service started by ServiceHarness and checks its
 * printed status, its exit codes and its messages. runTool captures standard output and error
 * together through popen. The first test sends a full disk backup and waits for it to end, then
 * tries the tool with no service running and with an unknown argument. The second keeps a run busy
 * on a missing source folder so that a second command is dropped.
 */
#include "service_harness.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ulvex::test {
namespace {

// Runs the status tool; its output, and its exit code in `exitCode`.
std::string runTool(const std::string& args, int& exitCode)
{
    // Standard error is merged in so the tool's error messages appear in the captured text.
    const std::string command = std::string(ULVEX_BINARY_DIR) + "/bin/ulvexstatus " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    // A failed popen or a tool ended by a signal gives -1, which matches none of the expected exit
    // codes.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(StatusTool, SendsAFullDiskBackupAndWaitsForItsEnd)
{
    ServiceHarness h;
    h.dir().write("src/a.txt", "alpha");
    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Docs", (h.dir().path() / "src").string(),
                                 (h.dir().path() / "target").string()));
    h.writeConfig(c);
    h.start();

    int exitCode = -1;
    const std::string port = std::to_string(h.statusPort());
    // With --wait the tool keeps polling until the run ends, so the record it prints shows busy
    // "no" and the final file count.
    const std::string output = runTool("--port " + port + " full-disk --wait --timeout 60", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Command 1 sent."), std::string::npos) << output;
    EXPECT_NE(output.find("busy:            no\n"), std::string::npos) << output;
    EXPECT_NE(output.find("job name:        Docs\n"), std::string::npos) << output;
    EXPECT_NE(output.find("files:           1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("version:         1.7.3\n"), std::string::npos) << output;
    // The run's report already exists by the time the waiting tool returns.
    EXPECT_EQ(h.finishedReports().size(), 1u);

    EXPECT_EQ(h.stop(), 0);
    // With nothing listening on the port the tool exits with 1; a bad argument exits with 2.
    runTool("--port " + port, exitCode);
    EXPECT_EQ(exitCode, 1) << "no service, no status";
    const std::string wrong = runTool("--port " + port + " shutdown-now", exitCode);
    EXPECT_EQ(exitCode, 2);
    EXPECT_NE(wrong.find("unknown argument \"shutdown-now\""), std::string::npos) << wrong;
}

TEST(StatusTool, SaysACommandWasAcceptedAndFailsWhenOneIsDropped)
{
    ServiceHarness h;
    // A missing source keeps the run waiting for its folder for a few seconds.
    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Away", (h.dir().path() / "missing").string(),
                                 (h.dir().path() / "target").string()));
    h.writeConfig(c);
    h.start();
    const std::string port = "--port " + std::to_string(h.statusPort());

    int exitCode = -1;
    const std::string accepted = runTool(port + " full-disk", exitCode);
    EXPECT_EQ(exitCode, 0) << accepted;
    EXPECT_NE(accepted.find("Command 1 accepted"), std::string::npos) << accepted;
    // Without --wait the tool prints no status record.
    EXPECT_EQ(accepted.find("busy:"), std::string::npos) << "no record from before the command";

    // Waits until the service reports busy, so the second command arrives during the run.
    ASSERT_TRUE(WaitUntil([&] {
        auto r = h.exchange(0);
        return r && r->busy;
    }));
    const std::string dropped = runTool(port + " incr-disk", exitCode);
    EXPECT_EQ(exitCode, 1) << dropped;
    EXPECT_NE(dropped.find("command 2 was dropped"), std::string::npos) << dropped;
    // Lets the first run finish before stopping the service.
    h.waitForReports(1);
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
