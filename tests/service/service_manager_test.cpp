/*
 * Tests the supervisor back end of TServiceManager against the real service program, and checks
 * the systemd unit text and state mapping without running anything. The SupervisedService fixture
 * sets the data folder, status port, back end, loop cycle, priority and shutdown command as
 * environment variables through ScopedEnv members, so the test process and every program it runs
 * see the same values. Installing and uninstalling go through the service program's own switches,
 * run through the shell, while start, stop and state queries go through TServiceManager. A
 * PidFileGuard ends a service left running by a failed test, after it checks that the pid belongs
 * to the service binary.
 */
#include "service_harness.h"

#include "platform/service_manager.h"
#include "platform/service_manager_state_file.h"
#include "platform/service_manager_systemd.h"
#include "support/run_process.h"
#include "support/held_program.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ulvex::test {
namespace {

// Runs the service program with switches; its exit code.
int runServiceProgram(const std::string& switches)
{
    // The program's standard output is discarded so the test log stays readable; std::system runs
    // the command through the shell.
    const std::string command =
        std::string(ULVEX_BINARY_DIR) + "/bin/UlvexBackupService " + switches + " > /dev/null";
    const int status = std::system(command.c_str());
    // Anything other than a normal exit, such as a signal, gives -1, which no successful switch
    // returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends a service the test started and left running after a failure.
struct PidFileGuard {
    // Path of the supervisor's pid file for the service under test.
    std::filesystem::path pidFile;
    ~PidFileGuard()
    {
        std::ifstream in(pidFile);
        pid_t pid = 0;
        // A missing or unreadable file, or a pid of 0 or 1, means there is nothing to end.
        if (!(in >> pid) || pid <= 1)
            return;
        std::error_code ec;
        // The pid is only killed when /proc shows it runs the service binary, so a pid reused by
        // another program is left alone.
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        const auto program = std::filesystem::path(ULVEX_BINARY_DIR) / "bin" / "UlvexBackupService";
        if (!ec && exe == program) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The environment of a service run by the supervisor back end: a temporary
// data folder, a status port reserved for the test, a fast loop and a
// harmless shutdown.
class SupervisedService : public ::testing::Test {
protected:
    // Members are initialized in declaration order: data needs dir, port needs reserved, and the
    // ScopedEnv members need both.
    TempDir dir;
    const std::filesystem::path data = dir.path() / "data";
    // The port stays reserved with SO_REUSEADDR for the whole test, so other tests cannot take it.
    const ReservedPort reserved;
    const std::uint16_t port = reserved.port();
    ScopedEnv dataDir{"ULVEXBACKUP_DATA_DIR", data.string()};
    ScopedEnv statusPort{"ULVEXBACKUP_STATUS_PORT", std::to_string(port)};
    ScopedEnv backend{"ULVEXBACKUP_SERVICE_BACKEND", "supervisor"};
    ScopedEnv cycle{"ULVEXBACKUP_SERVICE_CYCLE_MS", "50"};
    ScopedEnv priority{"ULVEXBACKUP_SERVICE_PRIORITY", "normal"};
    // "true" as the shutdown command does nothing, so a shutdown request is harmless here.
    ScopedEnv shutdown{"ULVEXBACKUP_SHUTDOWN_COMMAND", "true"};
    // Declared last, the guard is destroyed first, while the data folder and the environment
    // variables are still in place.
    PidFileGuard guard{ServicePidFile(data, "ulvexbackupagent")};
};

TEST_F(SupervisedService, InstallsStartsQueriesStopsAndUninstalls)
{
    TServiceManager manager(data);
    ASSERT_TRUE(manager.ConnectManager());
    EXPECT_EQ(manager.BackendName(), "supervisor");
    // Opening fails before install and leaves an error text for the caller.
    EXPECT_FALSE(manager.OpenServiceByName("ulvexbackupagent")) << "not installed yet";
    EXPECT_FALSE(manager.LastError().empty());

    // The upper-case switch is accepted, as is the lower-case form used below.
    ASSERT_EQ(runServiceProgram("/INSTALL /silent"), 0);
    ASSERT_TRUE(manager.OpenServiceByName("ulvexbackupagent")) << manager.LastError();
    EXPECT_EQ(manager.QueryState(), kServiceStopped);
    // A stopped service cannot be stopped again; RequestStop reports this as failure.
    EXPECT_FALSE(manager.RequestStop()) << "nothing to stop";

    ASSERT_TRUE(manager.RequestStart()) << manager.LastError();
    EXPECT_TRUE(WaitUntil([&] { return manager.IsRunning(); }));
    // A second start request is refused while the service runs.
    EXPECT_FALSE(manager.RequestStart()) << "already running";
    StatusClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(port, error)) << error;
    auto reply = client.Exchange(0, error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(reply->version, "1.7.3");
    client.Disconnect();

    ASSERT_TRUE(manager.RequestStop()) << manager.LastError();
    // The stop is asynchronous, so the state is polled until it shows stopped.
    EXPECT_TRUE(WaitUntil([&] { return manager.QueryState() == kServiceStopped; }));

    ASSERT_EQ(runServiceProgram("/uninstall /silent"), 0);
    EXPECT_FALSE(manager.OpenServiceByName("ulvexbackupagent"));
    // Uninstalling twice fails the second time.
    EXPECT_NE(runServiceProgram("/uninstall /silent"), 0) << "nothing left to remove";
}

TEST_F(SupervisedService, StartWaitEndsWithTheLogWhenTheServiceEndsWhileStarting)
{
    // Another program holds the status port, so the service ends at start.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    // The fixture keeps the port reserved with SO_REUSEADDR; sharing it
    // needs the option here too.
    const int reuse = 1;
    ASSERT_EQ(::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // Install succeeds even though the port is taken; the failure only shows once the service
    // starts.
    ASSERT_EQ(runServiceProgram("/install /silent"), 0);

    const auto started = std::chrono::steady_clock::now();
    // The status tool starts the service and waits up to 60 seconds for it to run.
    const ProcessResult result = runProcess(std::string(ULVEX_BINARY_DIR) + "/bin/ulvexstatus",
                                            {"service-start", "--wait", "--timeout", "60"});
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(holder);

    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    // The wait must end as soon as the service ends, well before the 60-second timeout.
    EXPECT_LT(took, std::chrono::seconds(30)) << "the tool waited for its timeout";
    EXPECT_NE(result.out.find("(supervisor): stopped"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("ended while it was starting"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ulvexbackupagent.log"), std::string::npos) << result.err;
    // The error output must name the log file and the port the service could not open.
    EXPECT_NE(result.err.find("cannot open status port 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << result.err;
}

TEST_F(SupervisedService, UninstallKeepsTrackOfAServiceThatIsStillFinishingARun)
{
    const HeldProgram held(dir.path() / "held");
    dir.write("src/a.txt", "alpha");
    // InitFileNames runs while the fixture's data-folder variable is set, as the harness does with
    // ScopedEnv, so the configuration lands where the installed service reads it.
    TFenP names;
    InitFileNames(names, "");
    ServiceConfig config;
    // The first row is the header row; the second is one active job copying src into target.
    config.diskJobs = {{"Active", "Name", "Source", "Mask", "SubDirs", "Destination", "Last"},
                       {"Y", "Docs", (dir.path() / "src").string(), "*.*", "Y",
                        (dir.path() / "target").string(), ""}};
    config.runBefore = held.path().string();
    ASSERT_TRUE(WriteServiceConfig(names, config));

    ASSERT_EQ(runServiceProgram("/install /silent"), 0);
    TServiceManager manager(data);
    ASSERT_TRUE(manager.ConnectManager());
    ASSERT_TRUE(manager.OpenServiceByName("ulvexbackupagent"));
    ASSERT_TRUE(manager.RequestStart()) << manager.LastError();
    ASSERT_TRUE(WaitUntil([&] { return manager.IsRunning(); }));
    StatusClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(port, error)) << error;
    // Command 1 starts a run, which the held run-before program keeps busy.
    ASSERT_TRUE(client.Exchange(1, error)) << error;
    ASSERT_TRUE(WaitUntil([&] {
        const auto reply = client.Exchange(0, error);
        return reply && reply->busy;
    }));
    // The status link is closed before uninstall, so only the service's run keeps it alive.
    client.Disconnect();

    // Uninstall asks the service to stop but gives up while the held run continues, leaving the
    // service pending its stop.
    EXPECT_NE(runServiceProgram("/uninstall /silent"), 0) << "the run outlasts the wait";
    EXPECT_EQ(manager.QueryState(), kServiceStopPending);
    held.release();
    EXPECT_TRUE(WaitUntil([&] { return manager.QueryState() == kServiceStopped; }));
    // Once the run has ended and the service has stopped, uninstall succeeds.
    EXPECT_EQ(runServiceProgram("/uninstall /silent"), 0);
}

TEST(ServiceManager, AStalePidOfAnotherProgramIsNeverSignalled)
{
    TempDir dir;
    const auto data = dir.path() / "data";
    const std::string program = std::string(ULVEX_BINARY_DIR) + "/bin/UlvexBackupService";
    // The back end is chosen explicitly here, since this test has no fixture setting the
    // environment.
    TServiceManager manager(data, ServiceBackendKind::Supervisor);
    ASSERT_TRUE(manager.ConnectManager());
    ASSERT_TRUE(manager.Install({"ulvexbackupagent", "Ulvex Backup Agent", program}));
    ASSERT_TRUE(manager.OpenServiceByName("ulvexbackupagent"));
    // The pid of this very test program, which is not the service.
    std::ofstream(ServicePidFile(data, "ulvexbackupagent")) << getpid() << "\n";
    WriteServiceStateFile(data, "ulvexbackupagent", kServiceRunning);
    // The manager checks that the pid belongs to the service, so it reports stopped and refuses to
    // signal this process.
    EXPECT_EQ(manager.QueryState(), kServiceStopped);
    EXPECT_FALSE(manager.RequestStop());
    EXPECT_TRUE(manager.Uninstall("ulvexbackupagent"));
}

TEST(ServiceManager, InstallRefusesUnsafeNamesAndMissingPrograms)
{
    TempDir dir;
    TServiceManager manager(dir.path(), ServiceBackendKind::Supervisor);
    ASSERT_TRUE(manager.ConnectManager());
    const std::string program = std::string(ULVEX_BINARY_DIR) + "/bin/UlvexBackupService";
    // A name containing a path part is refused, as are a relative program path and a program that
    // does not exist.
    EXPECT_FALSE(manager.Install({"../escape", "x", program}));
    EXPECT_FALSE(manager.Install({"ulvexbackupagent", "x", "relative/program"}));
    EXPECT_FALSE(manager.Install({"ulvexbackupagent", "x", (dir.path() / "none").string()}));
    // Only the local machine can be managed; a remote machine name is refused.
    EXPECT_FALSE(manager.ConnectManager("othermachine"));
}

TEST(ServiceManager, SystemdUnitAndStates)
{
    // The data folder contains a space and a '%', to check quoting and escaping in the unit text.
    const std::string unit = SystemdUnitText(
        {"ulvexbackupagent", "Ulvex Backup Agent", "/opt/ulvex/UlvexBackupService"}, false,
        "/srv/data 100%");
    EXPECT_NE(unit.find("ExecStart=\"/opt/ulvex/UlvexBackupService\"\n"), std::string::npos);
    // The value is quoted as a whole and '%' is doubled, the way systemd escapes its specifier
    // character.
    EXPECT_NE(unit.find("Environment=\"ULVEXBACKUP_DATA_DIR=/srv/data 100%%\"\n"), std::string::npos);
    EXPECT_NE(unit.find("Nice=19\n"), std::string::npos);
    EXPECT_NE(unit.find("UMask=0077\n"), std::string::npos) << "what the service creates is its own";
    EXPECT_NE(unit.find("CPUSchedulingPolicy=idle\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);
    // With the second argument true, the unit is wanted by default.target instead of
    // multi-user.target.
    EXPECT_NE(SystemdUnitText({"a", "b", "/c"}, true, "").find("WantedBy=default.target\n"),
              std::string::npos);
    // A system unit (false) is written under /etc/systemd/system.
    EXPECT_EQ(SystemdUnitPath("ulvexbackupagent", false),
              "/etc/systemd/system/ulvexbackupagent.service");

    // Each systemd ActiveState text maps to a service state; an empty text maps to kQueryFailed.
    const std::pair<const char*, int> states[] = {
        {"active", kServiceRunning},        {"reloading", kServiceRunning},
        {"activating", kServiceStartPending}, {"deactivating", kServiceStopPending},
        {"inactive", kServiceStopped},      {"failed", kServiceStopped},
        {"", kQueryFailed},
    };
    for (const auto& [text, number] : states)
        EXPECT_EQ(StateFromSystemdActiveState(text), number) << text;
}

} // namespace
} // namespace ulvex::test
