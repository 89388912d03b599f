// Restoring chosen files from a real archive with the real engine: the
// selection modes, the restore methods, the targets, read-only targets, the
// replace test and missing volumes.
#include "backup/archive_restore_run.h"

#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// The number of source files, which every total, selected and restored count below is checked
// against.
constexpr int kFiles = 10;

// For example, fileName(7) gives "f7.txt"; the folder part comes from sub.
std::string fileName(int i)
{
    return "f" + std::to_string(i) + ".txt";
}

// Ten files in two folders, backed up into one archive whose file list
// fills a selection tree.
class RestoreRunTest : public ::testing::Test {
protected:
    // Each file i holds "archived i" and is dated 2020-06-01 12:i:00, so every source has a known
    // time of its own. The archive is written with no volume limit, and dest starts out empty.
    void SetUp() override
    {
        src_ = dir_.str() + "/src/";
        for (int i = 0; i < kFiles; ++i) {
            dir_.write("src/" + sub(i) + fileName(i), "archived " + std::to_string(i));
            test::setModificationTime(source(i), test::localStamp(2020, 6, 1, 12, i, 0));
        }
        archive_ = dir_.str() + "/backup/J.QBU";
        fs::create_directories(dir_.path() / "backup");
        writeArchive(0);
        dest_ = dir_.str() + "/dest";
        fs::create_directories(dest_);
    }

    // Backs up all of src into archive_, using maxSize as the volume limit (0 in SetUp). It then
    // rebuilds tree_ from the archive's own file list, keeping each line up to its first tab as
    // the stored path, and ticks every node.
    void writeArchive(std::int64_t maxSize)
    {
        TBackupFile writer;
        writer.BackupTitle = "Job";
        writer.SaveFileID = true;
        writer.MaxSize = maxSize;
        ASSERT_TRUE(writer.Backup({src_ + "*.* /s"}, archive_)) << writer.ErrorDetail();
        std::vector<std::string> list;
        std::string title;
        TBackupFile reader;
        ASSERT_TRUE(reader.ReadArchiveInfo(archive_, &list, title));
        tree_.clear();
        for (const std::string& line : list)
            tree_.addPath(std::string_view(line).substr(0, line.find('\t')));
        tree_.setAll(true);
    }

    // Files 0 to 4 go to "a/" and files 5 to 9 go to "b/c/", so source(7) is src_ + "b/c/f7.txt".
    static std::string sub(int i) { return i < 5 ? "a/" : "b/c/"; }
    std::string source(int i) const { return src_ + sub(i) + fileName(i); }
    // Where file i lands below dest_ with the folder structure kept.
    std::string target(int i) const { return dest_ + source(i); }

    void untick(int i) { tree_.setTicked(leaf(source(i)), false); }
    // Walks the tree in order and returns the file node whose stored path equals `stored` exactly;
    // it returns kNoNode when there is none.
    RestoreSelectionTree::NodeId leaf(const std::string& stored) const
    {
        for (auto node : tree_.treeOrder())
            if (tree_.isFile(node) && tree_.storedPath(node) == stored)
                return node;
        return RestoreSelectionTree::kNoNode;
    }

    // With the default destination, the first field false and the second true, the folder
    // structure is kept below an empty folder, which is then replaced by dest_. Each file
    // therefore lands at target(i). When storedPaths is set, the folder is passed on unchanged.
    ArchiveRestoreResult restore(RestoreMethod method, RestoreDestination destination = {false, true, {}})
    {
        if (!destination.storedPaths && destination.folder.empty())
            destination.folder = dest_;
        ArchiveRestoreRequest request{archive_, "Job (full backup)", method, destination};
        return RunArchiveRestore(engine_, tree_, request, texts_, hooks_, continue_);
    }

    // Counts file i only when its target exists and holds the archived content. A kept "old" or
    // "new" file does not count.
    std::set<int> restoredBelowDest() const
    {
        std::set<int> found;
        for (int i = 0; i < kFiles; ++i)
            if (fs::exists(target(i)) && test::readFile(target(i)) == "archived " + std::to_string(i))
                found.insert(i);
        return found;
    }

    // Puts an existing file at target(i) dated January 1 of `year`, so 2001 is older and 2035 is
    // newer than the archived 2020 dates. dir_.write takes a path relative to the temp folder,
    // hence fs::relative.
    void existingTarget(int i, const std::string& content, int year)
    {
        fs::create_directories(fs::path(target(i)).parent_path());
        dir_.write(fs::relative(target(i), dir_.path()).string(), content);
        test::setModificationTime(target(i), test::localStamp(year, 1, 1, 0, 0, 0));
    }

    test::TempDir dir_;
    std::string src_;
    std::string archive_;
    std::string dest_;
    RestoreSelectionTree tree_;
    TBackupFile engine_;
    LanguageTexts texts_;
    ArchiveRestoreHooks hooks_;
    std::atomic<bool> continue_{true};
};

// One row of the table below: the files to untick, the method, which targets already exist older
// or newer, the mode the run must report, and the files that must end up with archived content.
struct ModeCase {
    const char* name;
    std::set<int> unticked;
    RestoreMethod method;
    std::set<int> older;   // existing targets older than the archive
    std::set<int> newer;   // existing targets newer than the archive
    SelectionMode mode;
    std::set<int> restored;
};

TEST_F(RestoreRunTest, SelectionModesAndMethods)
{
    const std::set<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // For example, "only newer" unticks 9, so the mode is AllButListed. Every chosen file is
    // restored except 2, whose 2035 target is newer: {0,1,3,4,5,6,7,8}. In "only missing, few
    // chosen" only file 1 is chosen, and its target exists, so nothing is restored.
    const std::vector<ModeCase> cases = {
        {"two chosen, always", {0, 1, 3, 4, 5, 6, 8, 9}, RestoreMethod::Always, {}, {}, SelectionMode::Listed, {2, 7}},
        {"half chosen", {0, 1, 2, 3, 4}, RestoreMethod::Always, {}, {}, SelectionMode::Listed, {5, 6, 7, 8, 9}},
        {"all but two", {3, 8}, RestoreMethod::Always, {}, {}, SelectionMode::AllButListed, {0, 1, 2, 4, 5, 6, 7, 9}},
        {"all", {}, RestoreMethod::Always, {1}, {2}, SelectionMode::All, all},
        {"only existing", {}, RestoreMethod::OnlyExisting, {1}, {2}, SelectionMode::All, {1, 2}},
        {"only newer existing", {}, RestoreMethod::OnlyNewerExisting, {1}, {2}, SelectionMode::All, {1}},
        {"only newer", {9}, RestoreMethod::OnlyNewer, {1}, {2}, SelectionMode::AllButListed, {0, 1, 3, 4, 5, 6, 7, 8}},
        {"only missing", {}, RestoreMethod::OnlyMissing, {1}, {2}, SelectionMode::All, {0, 3, 4, 5, 6, 7, 8, 9}},
        {"only missing, few chosen", {0, 2, 3, 4, 5, 6, 7, 8, 9}, RestoreMethod::OnlyMissing, {1}, {}, SelectionMode::Listed, {}},
        {"ask, all yes", {0, 2, 3, 4, 5, 6, 7, 8, 9}, RestoreMethod::AskEach, {1}, {}, SelectionMode::Listed, {1}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying dest for each case keeps targets from earlier cases out of this one.
        fs::remove_all(dest_);
        fs::create_directories(dest_);
        tree_.setAll(true);
        for (int i : c.unticked)
            untick(i);
        for (int i : c.older)
            existingTarget(i, "old", 2001);
        for (int i : c.newer)
            existingTarget(i, "new", 2035);
        int asked = 0;
        // The hook is set anew for each case, so `asked` counts only this case's questions, and
        // every question is answered Yes.
        hooks_.askReplace = [&](const std::string&) { ++asked; return ReplaceAnswer::Yes; };
        const ArchiveRestoreResult r = restore(c.method);
        EXPECT_TRUE(r.succeeded);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.total, kFiles);
        // The selected count is the total minus the unticked files, e.g. 10 - 8 = 2 in the first
        // case.
        EXPECT_EQ(r.selected, kFiles - static_cast<int>(c.unticked.size()));
        EXPECT_EQ(restoredBelowDest(), c.restored);
        EXPECT_EQ(r.restored, static_cast<int>(c.restored.size()));
        // Files that a method leaves alone are counted neither as skipped nor as failed.
        EXPECT_EQ(r.skipped + r.failed, 0);
        // Whatever was not restored is as it was.
        for (int i : c.newer) {
            if (!c.restored.count(i)) {
                EXPECT_EQ(test::readFile(target(i)), "new");
            }
        }
        for (int i : c.older) {
            if (!c.restored.count(i)) {
                EXPECT_EQ(test::readFile(target(i)), "old");
            }
        }
        // Only AskEach asks, once for each older existing target. The AskEach case has no newer
        // targets.
        EXPECT_EQ(asked, c.method == RestoreMethod::AskEach ? static_cast<int>(c.older.size()) : 0);
    }
}

// The first question is answered No and the second Cancel. The run must fail, count one skip, and
// leave both files with their own content, including the one whose question was cancelled.
TEST_F(RestoreRunTest, AskAnswersSkipOrStopWithoutEmptyingTheFile)
{
    existingTarget(0, "mine 0", 2001);
    existingTarget(1, "mine 1", 2001);
    std::vector<std::string> questions;
    hooks_.askReplace = [&](const std::string& q) {
        questions.push_back(q);
        return questions.size() == 1 ? ReplaceAnswer::No : ReplaceAnswer::Cancel;
    };
    const ArchiveRestoreResult r = restore(RestoreMethod::AskEach);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].find(target(0)), std::string::npos);
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(test::readFile(target(0)), "mine 0");
    EXPECT_EQ(test::readFile(target(1)), "mine 1");
    EXPECT_EQ(r.outcome, texts_.text(101));
}

// Stored paths ignore the folder. Kept structure puts the folder before the stored path, with or
// without a trailing slash, and "/" leaves the path as it is. Flat keeps only the file name:
// {false,false,"/r"} gives "/r/f7.txt".
TEST_F(RestoreRunTest, TargetsByBoxes)
{
    const std::string stored = source(7);
    EXPECT_EQ(restoreTargetOf(stored, {true, true, "/r"}), stored);
    EXPECT_EQ(restoreTargetOf(stored, {false, true, "/r"}), "/r" + stored);
    EXPECT_EQ(restoreTargetOf(stored, {false, true, "/r/"}), "/r" + stored);
    EXPECT_EQ(restoreTargetOf(stored, {false, false, "/r"}), "/r/f7.txt");
    EXPECT_EQ(restoreTargetOf(stored, {false, true, "/"}), stored);

    // Flat: the chosen files land directly in the folder, the rest is passed over.
    tree_.setAll(false);
    // Only files 2 and 7, which lie in different folders, are ticked. A flat restore must put
    // exactly these two entries in dest_.
    tree_.setTicked(leaf(source(2)), true);
    tree_.setTicked(leaf(source(7)), true);
    ArchiveRestoreResult r = restore(RestoreMethod::Always, {false, false, dest_});
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(test::readFile(dest_ + "/f2.txt"), "archived 2");
    EXPECT_EQ(test::readFile(dest_ + "/f7.txt"), "archived 7");
    EXPECT_EQ(std::distance(fs::directory_iterator(dest_), fs::directory_iterator()), 2);

    // Stored paths: back where they came from, with their dates.
    dir_.write("src/" + sub(3) + fileName(3), "changed");
    // Source 3 was overwritten with "changed". A restore to stored paths must bring back both its
    // archived content and its archived time.
    tree_.setAll(true);
    r = restore(RestoreMethod::Always, {true, true, dest_});
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.restored, kFiles);
    EXPECT_EQ(test::readFile(source(3)), "archived 3");
    EXPECT_EQ(test::modificationTime(source(3)), test::localStamp(2020, 6, 1, 12, 3, 0));
}

// Target 4 is readable only by owner and group. The restore must replace its content, leave every
// write bit unset, keep owner read, and take on the archived time.
TEST_F(RestoreRunTest, ReadOnlyTargetStaysReadOnly)
{
    existingTarget(4, "old", 2001);
    fs::permissions(target(4), fs::perms::owner_read | fs::perms::group_read);
    const ArchiveRestoreResult r = restore(RestoreMethod::Always);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(test::readFile(target(4)), "archived 4");
    struct stat st {};
    ASSERT_EQ(::stat(target(4).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
    EXPECT_NE(st.st_mode & S_IRUSR, 0u);
    EXPECT_EQ(test::modificationTime(target(4)), test::localStamp(2020, 6, 1, 12, 4, 0));
}

// The file rjhioa052 next to target 0 must survive the replacement unchanged, and afterwards the
// folder holds only the five "a" files and that name.
TEST_F(RestoreRunTest, ReplaceTestTouchesNoOtherFile)
{
    // A user file with the name older versions parked the target under.
    existingTarget(0, "old", 2001);
    const std::string folder = fs::path(target(0)).parent_path().string();
    dir_.write(fs::relative(folder + "/rjhioa052", dir_.path()).string(), "user data");
    const ArchiveRestoreResult r = restore(RestoreMethod::Always);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(test::readFile(target(0)), "archived 0");
    EXPECT_EQ(test::readFile(folder + "/rjhioa052"), "user data");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "rjhioa052"}));
}

// The folder of target 0 gets read and exec but no write, so the target cannot be replaced. Write
// access is given back right after the run, before the checks. The test expects one failure, the
// old content, and a report line made of text 115 and the target path.
TEST_F(RestoreRunTest, TargetThatCannotBeMovedIsCountedAsFailed)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may rename in a read-only folder";
    existingTarget(0, "old", 2001);
    const fs::path folder = fs::path(target(0)).parent_path();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> lines;
    hooks_.report = [&](const std::string& line) { lines.push_back(line); };
    const ArchiveRestoreResult r = restore(RestoreMethod::Always);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(test::readFile(target(0)), "old");
    EXPECT_NE(std::find(lines.begin(), lines.end(), texts_.text(115) + " " + target(0)), lines.end());
}

// With file 0 unticked and OnlyNewer, the count lines read 10 total, 9, 9, 0, 0. Each expected
// line is a language text followed by its value.
TEST_F(RestoreRunTest, ReportLines)
{
    std::vector<std::string> lines;
    hooks_.report = [&](const std::string& line) { lines.push_back(line); };
    untick(0);
    const ArchiveRestoreResult r = restore(RestoreMethod::OnlyNewer);
    // A short form for texts_.text(n), used to build the expected lines.
    const auto t = [&](int n) { return texts_.text(n); };
    const std::vector<std::string> expected = {
        t(94) + " Job (full backup)", t(95) + " " + archive_, t(96) + " " + t(148),
        t(104) + " 10", t(105) + " 9", t(106) + " 9", t(107) + " 0", t(108) + " 0",
        t(109) + " " + t(97), t(110)};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.resultLine, t(98) + ", 9 " + t(99) + ".");
}

// Three 60000-byte noise files together with MinMaxSize spread the archive over several volumes.
// J.002 is then moved away, so the hook must be asked once, with 2 and "J.002", and must return
// the new folder.
TEST_F(RestoreRunTest, MissingVolumeAsksForItsFolder)
{
    for (int i = 0; i < 3; ++i)
        dir_.write("src/big" + std::to_string(i), test::noiseBytes(60000, static_cast<std::uint32_t>(i)));
    writeArchive(TBackupFile::MinMaxSize);
    const fs::path moved = dir_.path() / "elsewhere";
    fs::create_directories(moved);
    ASSERT_TRUE(fs::exists(dir_.str() + "/backup/J.002"));
    fs::rename(dir_.str() + "/backup/J.002", moved / "J.002");

    std::vector<std::string> asked;
    hooks_.askVolumeFolder = [&](int volume, const std::string& name) {
        asked.push_back(std::to_string(volume) + " " + name);
        return moved.string();
    };
    ArchiveRestoreResult r = restore(RestoreMethod::Always);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(asked, std::vector<std::string>{"2 J.002"});
    // A file spread over volumes counts once.
    EXPECT_EQ(r.restored, kFiles + 3);
    // src_ is absolute, so the restored path is dest_ followed by the full stored path.
    EXPECT_EQ(test::readFile(dest_ + src_ + "big1"), test::noiseBytes(60000, 1));

    // An empty answer gives no folder, so the second run must fail. dest is removed first so that
    // nothing is left over from the first run.
    hooks_.askVolumeFolder = [](int, const std::string&) { return std::string(); };
    fs::remove_all(dest_);
    r = restore(RestoreMethod::Always);
    EXPECT_FALSE(r.succeeded);
}

} // namespace
} // namespace ulvex
