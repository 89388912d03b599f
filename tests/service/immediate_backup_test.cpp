#include "service_harness.h"

#include "backup/version_archive.h"
#include "common/table.h"
#include "platform/file_descriptor.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <set>
#include <sys/inotify.h>

namespace ulvex::test {
namespace {

std::vector<std::string> versionArchives(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".QBU")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Table catalogue(const std::filesystem::path& folder)
{
    Table t;
    readTableFile(folder / kCatalogueFileName, t);
    return t;
}

// Runs immediate passes of the service one at a time. Every pass writes the
// catalogue by renaming a new file over it; an inotify watch on the target
// folder sees each one, so the test knows when a pass is over without
// guessing. (The rename comes before the service reports itself idle, so once
// it is idle, the event is there to read.)
class ImmediatePasses {
public:
    ImmediatePasses(ServiceHarness& h, const std::filesystem::path& target)
        : h_(h), watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(watch_.get(), target.c_str(), IN_MOVED_TO), 0);
    }

    // Asks for one pass (command 5) and waits until it has written its
    // catalogue. The service drops a request that comes while it is busy,
    // so the request is made while it is idle, and made again when no pass
    // followed.
    bool runOne()
    {
        waitUntilIdle();
        catalogueWrites();  // of passes before this one
        for (int attempt = 0; attempt < 10; ++attempt) {
            h_.exchange(5);
            pollfd p{watch_.get(), POLLIN, 0};
            poll(&p, 1, 2000);
            waitUntilIdle();
            if (catalogueWrites() > 0)
                return true;
        }
        return false;
    }

private:
    void waitUntilIdle()
    {
        EXPECT_TRUE(WaitUntil([&] {
            const auto status = h_.exchange(0);
            return status && !status->busy;
        }));
    }

    // Catalogue renames read from the watch since the last call.
    int catalogueWrites()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watch_.get(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == kCatalogueFileName)
                    ++writes;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }

    ServiceHarness& h_;
    UniqueFd watch_;
};

// The paths a pass added to the catalogue, each as often as it was added.
std::multiset<std::string> addedPaths(const Table& before, const Table& after)
{
    std::multiset<std::string> added;
    for (std::size_t i = std::max<std::size_t>(before.size(), 1); i < after.size(); ++i)
        added.insert(after[i][0]);
    return added;
}

TEST(ServiceImmediateBackup, CommandFiveSavesEachChangedFileOnce)
{
    ServiceHarness h;
    const auto watch = h.dir().path() / "watch";
    const auto target = h.dir().path() / "versions";
    std::filesystem::create_directories(watch / "sub");
    std::filesystem::create_directories(target);
    ServiceConfig c = h.baseConfig();
    c.imTarget = target.string();
    c.imEvery = 1000;  // passes only on request
    c.imRemove = 60;
    c.imFolders.push_back({"Y", "Watch", watch.string(), "N"});
    c.imFolders.push_back({"Y", "", watch.string(), "N"});
    c.ignoreList = {".tmp"};
    h.writeConfig(c);
    h.start();
    ASSERT_TRUE(WaitUntil([&] { return h.writtenState() == 4; }));
    ImmediatePasses passes(h, target);

    // A pass with nothing queued saves nothing.
    ASSERT_TRUE(passes.runOne());
    EXPECT_TRUE(versionArchives(target).empty());

    for (int i = 0; i < 5; ++i)
        h.dir().write("watch/report.doc", "version " + std::to_string(i));
    h.dir().write("watch/scratch.tmp", "ignored");
    h.dir().write("watch/sub/deep.doc", "not watched without subfolders");
    // Changes reach the service in order: once the last one is saved, every
    // change before it was seen. However the changes fall between passes, a
    // pass saves a file at most once.
    const auto last = watch / "last.doc";
    h.dir().write("watch/last.doc", "written last");
    const auto saved = [&](const Table& t) {
        return std::any_of(t.begin() + 1, t.end(), [&](const TableRow& r) { return r[0] == last.string(); });
    };
    Table cat = catalogue(target);
    for (int pass = 0; pass < 10 && !saved(cat); ++pass) {
        ASSERT_TRUE(passes.runOne());
        const Table now = catalogue(target);
        for (const std::string& path : addedPaths(cat, now))
            EXPECT_EQ(addedPaths(cat, now).count(path), 1u) << path << " saved twice by one pass";
        cat = now;
    }
    ASSERT_TRUE(saved(cat));

    ASSERT_GE(cat.size(), 3u);
    EXPECT_EQ(cat[0], (TableRow{"Org.Name", "Date Time", "BackupName"}));
    const auto archives = versionArchives(target);
    ASSERT_EQ(archives.size(), cat.size() - 1) << "one archive per record";
    std::set<std::string> savedPaths;
    for (std::size_t i = 1; i < cat.size(); ++i) {
        savedPaths.insert(cat[i][0]);
        EXPECT_TRUE(std::binary_search(archives.begin(), archives.end(), cat[i][2])) << cat[i][2];
        EXPECT_EQ(cat[i][2].substr(0, 20), cat[i][1]);
    }
    EXPECT_EQ(savedPaths, (std::set<std::string>{(watch / "report.doc").string(), last.string()}))
        << "ignored files and files in subfolders are not saved";

    // The queue was emptied: another pass saves nothing new.
    ASSERT_TRUE(passes.runOne());
    EXPECT_EQ(catalogue(target).size(), cat.size());
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
