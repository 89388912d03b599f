// Times a directory monitor on a tree of 10,000 folders: how long the start
// takes, and whether a burst of 100,000 file writes is reported in full
// while the writer runs at full speed. Prints the figures.
//
// Usage: dirmon_bench [scratch-folder]   (default: $TMPDIR or /tmp)

#include "dirmon/dir_mon.h"
#include "platform/event_queue.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTopFolders = 100;
// Each top folder counts itself plus its 99 subfolders: 100 × (1 + 99) = 10,000, one watched file
// in each.
constexpr int kFoldersPerTop = 99; // 100 + 100 * 99 = 10,000 folders
// Over 10,000 files this appends to each file 10 times.
constexpr int kWrites = 100000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One file in each of the 10,000 folders, relative to the root.
std::vector<std::string> buildTree(const fs::path& root)
{
    std::vector<std::string> files;
    for (int t = 0; t < kTopFolders; ++t) {
        const std::string top = "t" + std::to_string(t);
        fs::create_directories(root / top);
        files.push_back(top + "/data.bin");
        for (int s = 0; s < kFoldersPerTop; ++s) {
            const std::string sub = top + "/s" + std::to_string(s);
            fs::create_directory(root / sub);
            files.push_back(sub + "/data.bin");
        }
    }
    for (const std::string& file : files) {
        int fd = ::open((root / file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return files;
}

// Timing of one burst: wall time, the writer thread's processor time and the longest single open,
// write and close.
struct WriterFigures {
    double totalMs = 0;
    double cpuMs = 0; // the writer thread's own processor time
    double slowestWriteMs = 0;
};

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so in the watched burst the monitor's
// own work stays out of the writer's figure.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// kWrites appends of 16 bytes, round-robin over the files, each an open,
// write and close.
WriterFigures writeBurst(const fs::path& root, const std::vector<std::string>& files)
{
    std::vector<std::string> paths;
    for (const std::string& file : files)
        paths.push_back((root / file).string());
    // The 15 characters plus the closing zero make the 16 bytes that are written.
    const char data[16] = "0123456789abcde";
    WriterFigures figures;
    const double cpuStart = threadCpuMs();
    const auto start = Clock::now();
    for (int i = 0; i < kWrites; ++i) {
        const auto one = Clock::now();
        // i modulo the file count walks the files in turn: write 10,000 hits the first file again.
        int fd = ::open(paths[static_cast<std::size_t>(i) % paths.size()].c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            if (::write(fd, data, sizeof data) < 0)
                std::perror("write");
            ::close(fd);
        }
        figures.slowestWriteMs = std::max(figures.slowestWriteMs, msSince(one));
    }
    figures.totalMs = msSince(start);
    figures.cpuMs = threadCpuMs() - cpuStart;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    // The first argument wins; otherwise a non-empty TMPDIR, else /tmp.
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    // The process id keeps parallel runs apart, and remove_all clears a tree left by an earlier
    // run with the same id.
    const fs::path root = base / ("dirmon-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);

    const std::vector<std::string> files = buildTree(root);
    std::printf("tree: %d folders, %zu files\n", kTopFolders * (1 + kFoldersPerTop), files.size());

    // The first burst runs with no monitor, as the baseline for the watched burst.
    const WriterFigures unwatched = writeBurst(root, files);
    std::printf("burst without monitor: %d writes in %.1f ms, writer cpu %.1f ms, slowest write %.3f ms\n",
                kWrites, unwatched.totalMs, unwatched.cpuMs, unwatched.slowestWriteMs);

    ulvex::TEventQueue queue;
    ulvex::TDirMon monitor(queue);
    monitor.SetPath(root.string());
    monitor.WatchSubtree = true;
    monitor.WatchFilters = {ulvex::nfFILE_NAME, ulvex::nfSIZE, ulvex::nfLAST_WRITE, ulvex::nfCREATION};
    std::size_t events = 0;
    std::unordered_set<std::string> reported;
    // `events` counts every report while `reported` keeps distinct names, so repeated reports of
    // one file raise only the first figure; the run is complete when `reported` holds as many
    // names as there are files.
    monitor.OnModified = [&](ulvex::TDirMon&, const std::string& name) {
        ++events;
        reported.insert(name);
    };

    auto start = Clock::now();
    // Only the start of the monitor on the whole subtree is timed here.
    monitor.SetActive(true);
    std::printf("start on the tree: %.1f ms (target under 1000 ms)\n", msSince(start));

    std::atomic<bool> writerDone{false};
    WriterFigures watched;
    // The writer runs on its own thread so that the main thread stays free to pump the queue the
    // monitor was given.
    std::thread writer([&] {
        watched = writeBurst(root, files);
        writerDone = true;
    });
    const auto burstStart = Clock::now();
    Clock::time_point writerEnd{};
    // Ends once the writer is done and every file was reported, or 30 s after the loop first saw
    // the writer done with reports still missing.
    while (!(writerDone && reported.size() == files.size())) {
        if (writerDone && writerEnd == Clock::time_point{})
            writerEnd = Clock::now();
        if (writerEnd != Clock::time_point{} && Clock::now() - writerEnd > std::chrono::seconds(30))
            break;
        // The 50 ms wait bounds each pass, so the time limit is checked even when no work arrives.
        queue.waitForWork(std::chrono::milliseconds(50));
        queue.runPending();
    }
    writer.join();
    // The loop may end on the same check that first sees the writer done, before writerEnd was
    // stamped.
    if (writerEnd == Clock::time_point{})
        writerEnd = Clock::now();
    // Measured from just after the writer thread started to the end of the loop, so an incomplete
    // run includes up to the 30 s wait.
    const double lastReportMs = msSince(burstStart);

    std::printf("burst with monitor: %d writes in %.1f ms, writer cpu %.1f ms, slowest write %.3f ms\n", kWrites,
                watched.totalMs, watched.cpuMs, watched.slowestWriteMs);
    std::printf("reported: %zu modified events, %zu of %zu files, all reported %.1f ms after the burst began\n",
                events, reported.size(), files.size(), lastReportMs);

    start = Clock::now();
    monitor.SetActive(false);
    std::printf("stop: %.1f ms\n", msSince(start));

    fs::remove_all(root);
    // Exit status 1 when any file was never reported.
    return reported.size() == files.size() ? 0 : 1;
}
