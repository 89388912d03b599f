#include "service_harness.h"

#include "common/table.h"

#include <gtest/gtest.h>

namespace ulvex::test {
namespace {

std::vector<std::string> versionArchives(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".QBU")
            names.push_back(e.path().filename().string());
    return names;
}

Table catalogue(const std::filesystem::path& folder)
{
    Table t;
    readTableFile(folder / "filelist.lst", t);
    return t;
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
    ASSERT_TRUE(WaitFor([&] { return h.writtenState() == 4; }));

    // Command 5 with nothing queued saves nothing.
    h.exchange(5);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(versionArchives(target).empty());

    for (int i = 0; i < 5; ++i)
        h.dir().write("watch/report.doc", "version " + std::to_string(i));
    h.dir().write("watch/scratch.tmp", "ignored");
    h.dir().write("watch/sub/deep.doc", "not watched without subfolders");
    std::this_thread::sleep_for(500ms);
    h.exchange(5);
    ASSERT_TRUE(WaitFor([&] { return catalogue(target).size() >= 2; }, 20s));
    std::this_thread::sleep_for(300ms);

    const Table cat = catalogue(target);
    ASSERT_EQ(cat.size(), 2u) << "one record for the file changed five times";
    EXPECT_EQ(cat[0], (TableRow{"Org.Name", "Date Time", "BackupName"}));
    EXPECT_EQ(cat[1][0], (watch / "report.doc").string());
    const auto archives = versionArchives(target);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(cat[1][2], archives[0]);
    EXPECT_EQ(archives[0].substr(0, 20), cat[1][1]);

    // The queue was emptied: another pass saves nothing new.
    h.exchange(5);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(catalogue(target).size(), 2u);
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
