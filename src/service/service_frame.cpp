/*
 * Runs the service on three threads: the calling thread serves ownerQueue and owns the directory
 * monitors, a signal thread turns SIGTERM, SIGINT and SIGPWR into stop requests, and a service
 * thread loads the context, opens the status server and runs the main loop. Status commands are
 * claimed on the gate and posted to the service queue, so dispatcher work runs only on the service
 * thread. Teardown closes the status server, stores the retry list and destroys the monitors
 * before the stopped state is written.
 */
#include "service/service_frame.h"

#include "platform/event_queue.h"
#include "platform/data_folder.h"
#include "platform/service_manager.h"
#include "platform/service_manager_state_file.h"
#include "platform/shutdown.h"
#include "service/dispatcher.h"
#include "service/idle_priority.h"
#include "service/immediate_backup.h"
#include "service/service_context.h"
#include "common/status_link.h"
#include "service/service_log.h"
#include "service/status_server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>
#include <pthread.h>
#include <syslog.h>
#include <thread>

namespace ulvex {

namespace {

sigset_t serviceSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGPWR, SIGUSR1})
        sigaddset(&set, sig);
    return set;
}

// Runs `task` on the thread of `queue` and waits for it.
void runOn(TEventQueue& queue, const std::function<void()>& task)
{
    // The caller blocks until the owner thread has run the task, which is what lets the posted
    // lambda capture the task and the promise by reference.
    std::promise<void> done;
    auto finished = done.get_future();
    queue.post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

class Service {
public:
    Service(const ServiceOptions& options, TEventQueue& ownerQueue)
        : ownerQueue_(ownerQueue), stateFolder_(dataFolderPath()), immediate_(context_),
          dispatcher_(context_, immediate_)
    {
        context_.options = options;
        context_.clock = ServiceClock(options.clockStart);
        context_.serviceStart = context_.clock.Now();
    }

    // ServiceExecute, on the service thread.
    int Execute();
    // ServiceStop and ServiceShutdown, from the signal thread.
    void RequestStop();

private:
    void mainLoop();
    void onCommand(std::int32_t command);
    // Reports the state to the service control. Once a stop was requested the
    // service never reports itself starting or running again.
    void setState(int state)
    {
        std::lock_guard lock(stateMutex_);
        const bool starting = state == kServiceStartPending || state == kServiceRunning;
        if (starting && context_.gate.Stopping())
            return;
        WriteServiceStateFile(stateFolder_, kServiceName, state);
    }

    TEventQueue& ownerQueue_;
    const std::string stateFolder_;  // the data folder, fixed before any thread starts
    std::mutex stateMutex_;
    TEventQueue serviceQueue_;
    ServiceContext context_;
    ImmediateBackup immediate_;
    Dispatcher dispatcher_;
};

void Service::RequestStop()
{
    // The stop flag is set first, so setState drops any later starting state; the empty task wakes
    // the main loop so it rechecks at once.
    context_.gate.RequestStop();
    setState(kServiceStopPending);
    serviceQueue_.post([] {});
}

void Service::onCommand(std::int32_t command)
{
    // A refused claim drops the command. The claim is released by the posted task on the service
    // thread only after the dispatcher returns, so runs never overlap.
    if (!context_.gate.TryClaim())
        return;
    serviceQueue_.post([this, command] {
        dispatcher_.WorkClaimed(command);
        context_.gate.ReleaseClaim();
    });
}

void Service::mainLoop()
{
    int cycle = 0;
    int retryCount = 0;
    const auto meantToRun = [this] {
        return !context_.gate.Stopping() && !context_.gate.ShutdownPending();
    };
    // After a stop or shutdown request the loop still drains queued tasks while a run is in
    // progress, so that run ends before teardown.
    while (meantToRun() || context_.gate.RunInProgress()) {
        serviceQueue_.waitForWork(context_.options.cycle);
        serviceQueue_.runPending();
        if (!meantToRun())
            continue;
        // Every fifth wake goes to the dispatcher with command 0 and the other four advance the
        // retry count, e.g. 900 counts take 1125 wakes; a retry due during a run is skipped, but
        // the count still restarts.
        if (++cycle >= 5) {
            dispatcher_.Work(0);
            cycle = 0;
        } else if (++retryCount >= context_.options.mailRetryCounts) {
            if (!context_.gate.RunInProgress())
                context_.report->RetryMail();
            retryCount = 0;
        }
    }
}

int Service::Execute()
{
    LoadServiceContext(context_);
    setState(kServiceStartPending);

    StatusServer::Settings settings;
    settings.port = context_.options.statusPort;
    settings.idleTimeout = context_.options.statusIdleTimeout;
    settings.recordTimeout = context_.options.statusRecordTimeout;
    StatusServer server(context_.board, [this](std::int32_t c) { onCommand(c); }, settings);
    std::string error;
    // Without the status port the monitors are never created and the exit code is 1.
    if (!server.Open(error)) {
        LogServiceError(std::string(kServiceName) + ": " + error);
        setState(kServiceStopped);
        return 1;
    }
    runOn(ownerQueue_, [this] { immediate_.CreateMonitors(ownerQueue_); });
    setState(kServiceRunning);

    mainLoop();

    server.Close();
    context_.report->StoreRetryList();
    runOn(ownerQueue_, [this] { immediate_.DestroyMonitors(); });
    if (context_.gate.ShutdownPending()) {
        // A negative shutdown delay counts as zero; only after the wait is the system asked to
        // power off.
        std::this_thread::sleep_for(std::chrono::seconds(std::max(0, context_.config.shutdownDelay)));
        if (!ShutdownWindows(ewShutdown | ewForce | ewPowerOff))
            LogServiceError(std::string(kServiceName) + ": the shutdown request was refused");
    }
    setState(kServiceStopped);
    return 0;
}

} // namespace

int RunAsService(const ServiceOptions& options)
{
    if (options.idlePriority)
        SetIdlePriority();
    openlog(kServiceName, LOG_PID, LOG_DAEMON);
    const sigset_t signals = serviceSignals();
    // Blocked before any thread starts, so every thread inherits the mask and only sigwait
    // receives these signals; ignoring SIGPIPE turns writes to a closed socket into errors.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TEventQueue ownerQueue;
    Service service(options, ownerQueue);
    std::atomic<bool> finished{false};

    std::thread signalThread([&] {
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0)
                continue;
            // SIGUSR1 ends this thread only after finished is set; it is sent once the service
            // thread has been joined.
            if (sig == SIGUSR1 && finished)
                return;
            if (sig != SIGUSR1)
                service.RequestStop();
        }
    });

    int exitCode = 0;
    std::thread serviceThread([&] {
        exitCode = service.Execute();
        ownerQueue.post([&] { finished = true; });
    });
    while (!finished)
        ownerQueue.runUntil([&] { return finished.load(); }, std::chrono::seconds(60));
    serviceThread.join();
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    closelog();
    return exitCode;
}

} // namespace ulvex
