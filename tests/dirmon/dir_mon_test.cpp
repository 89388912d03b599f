#include "dirmon/dir_mon.h"
#include "platform/event_queue.h"
#include "dirmon/wait_thread.h"

#include "change_recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void touch(const fs::path& file)
{
    int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << file;
    ::close(fd);
}

void append(const fs::path& file, const std::string& text = "x")
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
}

std::size_t entriesIn(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

class DirMonTest : public ::testing::Test {
protected:
    // Declared in this order so that the monitor goes before its queue.
    test::TempDir dir;
    TEventQueue queue;
    test::ChangeRecorder rec;
    TDirMon mon{queue};

    fs::path at(const std::string& rel) const { return dir.path() / rel; }

    void startOn(const fs::path& folder, bool subtree = false)
    {
        mon.SetPath(folder.string());
        mon.WatchSubtree = subtree;
        rec.attach(mon);
        mon.SetActive(true);
        ASSERT_TRUE(mon.Active());
    }

    bool waitFor(const std::string& event) { return rec.waitFor(queue, event); }
};

TEST_F(DirMonTest, ReportsCreateModifyDeleteAndRenameInOneFolder)
{
    startOn(dir.path());

    dir.write("a.txt", "one");
    ASSERT_TRUE(waitFor("created a.txt"));

    append(at("a.txt"), "two");
    ASSERT_TRUE(waitFor("modified a.txt"));

    fs::rename(at("a.txt"), at("b.txt"));
    ASSERT_TRUE(waitFor("renamed a.txt>b.txt"));

    fs::remove(at("b.txt"));
    ASSERT_TRUE(waitFor("deleted b.txt"));

    fs::create_directory(at("folder"));
    ASSERT_TRUE(waitFor("created folder"));

    // A rename is one event, not a delete and a create.
    EXPECT_FALSE(rec.seen("deleted a.txt"));
    EXPECT_FALSE(rec.seen("created b.txt"));
    EXPECT_EQ(rec.raisedWhileInactive, 0);
}

TEST_F(DirMonTest, SubtreeReportsNamesWithFolderPartsAndOnlyWhenAskedFor)
{
    fs::create_directories(at("one/deep"));
    fs::create_directories(at("two"));

    startOn(dir.path(), /*subtree=*/false);
    dir.write("one/hidden.txt", "x");
    dir.write("top.txt", "x");
    ASSERT_TRUE(waitFor("created top.txt"));
    for (const std::string& event : rec.events)
        EXPECT_EQ(event.find("one/"), std::string::npos) << event;

    mon.SetActive(false);
    startOn(dir.path(), /*subtree=*/true);
    dir.write("one/deep/a.txt", "x");
    ASSERT_TRUE(waitFor("created one/deep/a.txt"));

    fs::rename(at("one/deep/a.txt"), at("two/a.txt"));
    ASSERT_TRUE(waitFor("renamed one/deep/a.txt>two/a.txt"));
    EXPECT_FALSE(rec.seen("deleted one/deep/a.txt"));
    EXPECT_FALSE(rec.seen("created two/a.txt"));
}

TEST_F(DirMonTest, NewSubfolderIsWatchedAndWhatItAlreadyHoldsIsReported)
{
    startOn(dir.path(), /*subtree=*/true);

    // Built outside and moved in at once, so all of it exists before any
    // watch on it can; then a folder made in place, filled right away.
    test::TempDir outside;
    outside.write("pack/a.txt", "x");
    outside.write("pack/inner/b.txt", "x");
    fs::rename(outside.path() / "pack", at("pack"));
    fs::create_directories(at("made/sub"));
    dir.write("made/sub/c.txt", "x");

    ASSERT_TRUE(waitFor("created made/sub/c.txt"));
    for (const char* name : {"pack", "pack/a.txt", "pack/inner", "pack/inner/b.txt", "made", "made/sub"})
        EXPECT_TRUE(rec.seen(std::string("created ") + name)) << name;

    // The new folders carry watches of their own now.
    dir.write("pack/inner/late.txt", "x");
    ASSERT_TRUE(waitFor("created pack/inner/late.txt"));
    append(at("made/sub/c.txt"));
    ASSERT_TRUE(waitFor("modified made/sub/c.txt"));
}

TEST_F(DirMonTest, MovesAcrossTheTreeBorderAndFolderRenamesKeepNamesRight)
{
    test::TempDir outside;
    fs::create_directories(at("gone"));
    fs::create_directories(at("old/deep"));
    dir.write("out.txt", "x");
    outside.write("in.txt", "x");
    startOn(dir.path(), /*subtree=*/true);

    fs::rename(outside.path() / "in.txt", at("in.txt"));
    ASSERT_TRUE(waitFor("created in.txt"));

    fs::rename(at("out.txt"), outside.path() / "out.txt");
    ASSERT_TRUE(waitFor("deleted out.txt"));

    fs::rename(at("gone"), outside.path() / "gone");
    ASSERT_TRUE(waitFor("deleted gone"));

    fs::rename(at("old"), at("new"));
    ASSERT_TRUE(waitFor("renamed old>new"));

    // A folder renamed inside the tree reports under its new name; one moved
    // away reports nothing any more.
    outside.write("gone/stray.txt", "x");
    dir.write("new/deep/x.txt", "x");
    ASSERT_TRUE(waitFor("created new/deep/x.txt"));
    EXPECT_FALSE(rec.seen("created gone/stray.txt"));
    EXPECT_FALSE(rec.seen("created old/deep/x.txt"));
}

TEST_F(DirMonTest, FolderRenamedBeforeItsCreationIsReadStillGetsWatched)
{
    startOn(dir.path(), /*subtree=*/true);
    // Hold the worker on a first batch, so that the folder is made, filled
    // and renamed before the worker reads of it.
    touch(at("trigger"));
    ASSERT_TRUE(queue.waitForWork(10s));
    fs::create_directory(at("a"));
    dir.write("a/x.txt", "x");
    fs::rename(at("a"), at("b"));

    ASSERT_TRUE(waitFor("renamed a>b"));
    ASSERT_TRUE(waitFor("created b/x.txt"));
    dir.write("b/y.txt", "x");
    ASSERT_TRUE(waitFor("created b/y.txt"));
}

TEST_F(DirMonTest, RenameWhoseHalvesAreReadApartIsOneRename)
{
    // Names of 15 characters make every event exactly 32 bytes, so a read
    // of the whole buffer ends right after the first half of the rename.
    constexpr std::size_t eventSize = 32;
    const std::size_t fillers = kChangeBufferSize / eventSize - 1;
    char name[32];
    touch(at("r00000000000000"));
    mon.WatchFilters = {nfFILE_NAME};
    startOn(dir.path());

    // Hold the worker on a first batch while the rest piles up.
    touch(at("t00000000000000"));
    ASSERT_TRUE(queue.waitForWork(10s));
    for (std::size_t i = 0; i < fillers; ++i) {
        std::snprintf(name, sizeof name, "f%014zu", i);
        touch(at(name));
    }
    fs::rename(at("r00000000000000"), at("s00000000000000"));

    const std::string renamed = "renamed r00000000000000>s00000000000000";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!rec.seen(renamed) && std::chrono::steady_clock::now() < deadline) {
        if (!queue.waitForWork(1s))
            continue;
        ++rec.batch;
        queue.runPending();
    }
    ASSERT_TRUE(rec.seen(renamed));
    EXPECT_EQ(rec.count(renamed), 1u);
    EXPECT_FALSE(rec.seen("deleted r00000000000000"));
    EXPECT_FALSE(rec.seen("created s00000000000000"));

    std::snprintf(name, sizeof name, "f%014zu", fillers - 1);
    const std::size_t lastFiller = std::find(rec.events.begin(), rec.events.end(), "created " + std::string(name)) -
                                   rec.events.begin();
    ASSERT_LT(lastFiller, rec.events.size());
    EXPECT_LT(rec.batchOf[lastFiller], rec.batchOf.back()) << "the halves were read together";
}

TEST_F(DirMonTest, FiltersSelectWhichChangesAreReported)
{
    // Each case makes every kind of change and the one it must report last:
    // by the time that one arrives, anything it should not report would
    // have arrived before it.
    enum Action { MakeFolder, CreateFile, AppendFile, ChangeMode, ReadFile };
    struct Case {
        TWatchFilters filters;
        Action last;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {{nfFILE_NAME}, CreateFile, {"created f"}},
        {{nfDIR_NAME}, MakeFolder, {"created d"}},
        {{nfSIZE}, AppendFile, {"modified f", "modified w"}},
        {{nfLAST_WRITE}, AppendFile, {"modified f", "modified w"}},
        {{nfATTRIBUTES}, ChangeMode, {"modified p"}},
        {{nfSECURITY}, ChangeMode, {"modified p"}},
        {{nfCREATION}, ChangeMode, {"modified p"}},
        {{nfLAST_ACCESS}, ReadFile, {"modified r"}},
    };
    for (const Case& c : cases) {
        test::TempDir folder;
        folder.write("w", "x");
        folder.write("p", "x");
        folder.write("r", "x");
        TEventQueue q;
        test::ChangeRecorder r;
        TDirMon m(q);
        m.SetPath(folder.str());
        m.WatchFilters = c.filters;
        r.attach(m);
        m.SetActive(true);

        auto act = [&](Action a) {
            const fs::path p = folder.path();
            switch (a) {
            case MakeFolder: fs::create_directory(p / "d"); break;
            case CreateFile: touch(p / "f"); break;
            case AppendFile: append(p / "w"); break;
            case ChangeMode: ::chmod((p / "p").c_str(), 0600); break;
            case ReadFile: (void)test::readFile(p / "r"); break;
            }
        };
        for (Action a : {MakeFolder, CreateFile, AppendFile, ChangeMode, ReadFile})
            if (a != c.last)
                act(a);
        act(c.last);

        ASSERT_TRUE(q.runUntil([&] {
            return std::all_of(c.expected.begin(), c.expected.end(), [&](auto& e) { return r.seen(e); });
        }, 10s)) << "case " << &c - cases;
        EXPECT_EQ(std::set<std::string>(r.events.begin(), r.events.end()), c.expected) << "case " << &c - cases;
    }
}

TEST_F(DirMonTest, PathKeepsOnlyExistingFoldersWithATrailingSlash)
{
    mon.SetPath(dir.str());
    EXPECT_EQ(mon.Path(), dir.str() + "/");
    mon.SetPath(dir.str() + "/");
    EXPECT_EQ(mon.Path(), dir.str() + "/");

    dir.write("file.txt", "x");
    for (const std::string& bad : {dir.str() + "/missing", dir.str() + "/file.txt", std::string()}) {
        mon.SetPath(bad);
        EXPECT_EQ(mon.Path(), dir.str() + "/") << bad;
    }

    // An active monitor restarts on the new folder, or on the old one when
    // the new one was ignored.
    fs::create_directory(at("other"));
    rec.attach(mon);
    mon.SetActive(true);
    mon.SetPath(at("missing").string());
    EXPECT_TRUE(mon.Active());
    mon.SetPath(at("other").string());
    ASSERT_TRUE(mon.Active());
    EXPECT_EQ(mon.Path(), at("other").string() + "/");
    dir.write("other/in.txt", "x");
    ASSERT_TRUE(waitFor("created in.txt"));
}

TEST_F(DirMonTest, StartFailuresLeaveTheMonitorInactive)
{
    // No folder at all: the system's text.
    try {
        mon.SetActive(true);
        FAIL() << "started without a folder";
    } catch (const EDirMonError& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_FALSE(mon.Active());

    // The folder vanished after it was assigned.
    fs::create_directory(at("brief"));
    mon.SetPath(at("brief").string());
    fs::remove(at("brief"));
    std::string error;
    EXPECT_FALSE(mon.TryActivate(error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(mon.Active());

    // Nothing to watch is no error, and no start.
    mon.SetPath(dir.str());
    mon.WatchFilters = {};
    EXPECT_NO_THROW(mon.SetActive(true));
    EXPECT_FALSE(mon.Active());
}

// A plain test with local objects: while descriptors are exhausted nothing
// polymorphic is touched, which the sanitizer runtime could not check then.
TEST(DirMonStart, FailsCleanlyWhenDescriptorsRunOut)
{
    // Each case leaves a number of descriptors free: none for the inotify
    // instance, one but none for the worker's wake-up, two but none for
    // listing the tree, and enough (with two to spare, which the sanitizer
    // runtime needs for its own checks).
    struct Case {
        int free;
        bool subtree;
        bool starts;
    };
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {4, false, true}, {5, true, true}};
    test::TempDir dir;
    fs::create_directory(dir.path() / "sub");
    TEventQueue queue;
    TDirMon mon(queue);
    mon.SetPath(dir.str());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::size_t before = entriesIn("/proc/self/fd");

    for (const Case& c : cases) {
        mon.WatchSubtree = c.subtree;
        std::string error;
        rlimit low = saved;
        low.rlim_cur = before + 8;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> hogs;
        hogs.reserve(64);
        for (int fd; hogs.size() < 64 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            hogs.push_back(fd);
        for (int i = 0; i < c.free; ++i) {
            ::close(hogs.back());
            hogs.pop_back();
        }
        const bool started = mon.TryActivate(error) && mon.Active();
        for (int fd : hogs)
            ::close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        mon.SetActive(false);

        EXPECT_EQ(started, c.starts) << "free " << c.free << " subtree " << c.subtree;
        EXPECT_EQ(error, c.starts ? "" : "Too many open files") << "free " << c.free << " subtree " << c.subtree;
        EXPECT_EQ(entriesIn("/proc/self/fd"), before);
    }
}

TEST_F(DirMonTest, StopWhileChangesKeepArrivingIsPromptAndSilent)
{
    fs::create_directory(at("busy"));
    startOn(dir.path(), /*subtree=*/true);

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing && i < 200000; ++i) {
            const fs::path file = at("busy/f" + std::to_string(i % 50));
            append(file);
            if (i % 7 == 0)
                fs::remove(file);
        }
    });

    ASSERT_TRUE(queue.runUntil([&] { return rec.events.size() >= 50; }, 10s));
    // Stop with a batch posted but not yet processed: it must stay silent.
    ASSERT_TRUE(queue.waitForWork(10s));
    const auto before = std::chrono::steady_clock::now();
    mon.SetActive(false);
    const auto took = std::chrono::steady_clock::now() - before;
    const std::size_t atStop = rec.events.size();
    queue.runPending();
    queue.runFor(100ms);

    writing = false;
    writer.join();
    EXPECT_FALSE(mon.Active());
    EXPECT_EQ(rec.events.size(), atStop);
    EXPECT_EQ(rec.raisedWhileInactive, 0);
    EXPECT_LT(took, 5s);
}

TEST_F(DirMonTest, HandlersMayStopOrDestroyTheirMonitor)
{
    for (bool destroy : {false, true}) {
        test::TempDir folder;
        test::TempDir outside;
        for (const char* name : {"pack/a", "pack/b", "pack/c", "pack/d"})
            outside.write(name, "x");
        TEventQueue q;
        auto m = std::make_unique<TDirMon>(q);
        m->SetPath(folder.str());
        m->WatchSubtree = true;
        int raised = 0;
        m->OnCreated = [&](TDirMon& sender, const std::string&) {
            ++raised;
            if (destroy)
                m.reset();
            else
                sender.SetActive(false);
        };
        m->SetActive(true);
        // A folder moved in is reported with its contents in one batch, so
        // the handler acts in the middle of that batch.
        fs::rename(outside.path() / "pack", folder.path() / "pack");
        ASSERT_TRUE(q.runUntil([&] { return raised > 0; }, 10s));
        q.runPending();
        EXPECT_EQ(raised, 1) << (destroy ? "destroy" : "stop");
        EXPECT_EQ(m == nullptr, destroy);
        if (m) {
            EXPECT_FALSE(m->Active());
        }
    }
}

TEST_F(DirMonTest, OverflowLosesChangesButTheMonitorRunsOn)
{
    std::size_t queueLimit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    if (queueLimit == 0 || queueLimit > 50000)
        GTEST_SKIP() << "inotify queue limit " << queueLimit << " too large to overflow quickly";

    mon.WatchFilters = {nfFILE_NAME};
    startOn(dir.path(), /*subtree=*/true);
    touch(at("trigger"));
    ASSERT_TRUE(queue.waitForWork(10s)); // the worker now waits for the owner

    const std::size_t flood = queueLimit + 100;
    for (std::size_t i = 0; i < flood; ++i)
        touch(at("f" + std::to_string(i)));
    fs::create_directory(at("late")); // its own event is lost in the overflow

    // Changes made while the queue is still full are lost too; keep making
    // new ones until one comes through.
    bool through = false;
    for (int attempt = 0; attempt < 20 && !through; ++attempt) {
        const std::string name = "late/s" + std::to_string(attempt);
        touch(at(name));
        through = queue.runUntil([&] { return rec.seen("created " + name); }, 1s);
    }
    EXPECT_TRUE(through);
    EXPECT_TRUE(mon.Active());
    std::size_t reported = 0;
    for (const std::string& event : rec.events)
        reported += event.rfind("created f", 0) == 0;
    EXPECT_LT(reported, flood);
}

TEST(DirMonLifecycle, ManyMonitorsLeaveNoDescriptorOrThreadBehind)
{
    test::TempDir dir;
    dir.write("a/b/c.txt", "x");
    TEventQueue queue;
    // A sanitizer's runtime may start a helper thread along with the
    // program's first thread: let that happen before counting.
    std::thread([] {}).join();
    const std::size_t fdsBefore = entriesIn("/proc/self/fd");
    const std::size_t threadsBefore = entriesIn("/proc/self/task");

    for (int round = 0; round < 60; ++round) {
        TDirMon mon(queue);
        mon.SetPath(dir.str());
        mon.WatchSubtree = round % 2 == 0;
        test::ChangeRecorder rec;
        rec.attach(mon);
        mon.SetActive(true);
        ASSERT_TRUE(mon.Active());
        if (round % 10 == 0) {
            const std::string name = "a/b/r" + std::to_string(round);
            touch(dir.path() / name);
            if (mon.WatchSubtree) {
                ASSERT_TRUE(rec.waitFor(queue, "created " + name));
            }
        }
        if (round % 3 == 0)
            mon.SetActive(false); // otherwise the destructor stops it
    }
    queue.runPending();

    EXPECT_EQ(entriesIn("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore);
}

} // namespace
} // namespace ulvex
