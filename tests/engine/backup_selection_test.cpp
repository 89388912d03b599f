// Which files a backup selects, and in which order.
#include "engine/backup_file.h"
#include "platform/archive_flag_store.h"

#include "support/temp_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ulvex {
namespace {

// Each file's content is its own relative path; the tree holds an upper-case TEMP folder beside
// temp.txt and a folder whose name starts with a dot.
class BackupSelection : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string root = dir.str() + "/d/";
    std::string archive = dir.str() + "/a.QBU";
    TBackupFile engine;

    void SetUp() override
    {
        for (const char* rel : {"d/x.txt", "d/b/y.txt", "d/a/z.doc", "d/a/deep/w.txt", "d/TEMP/t.txt",
                                "d/temp.txt", "d/.hidden/h.txt"})
            dir.write(rel, rel);
    }

    // Paths the archive holds, in archive order (from its stored list).
    std::vector<std::string> selected(const std::vector<std::string>& entries)
    {
        // SaveFileID makes the stored list show which files were taken and in what order.
        engine.SaveFileID = true;
        EXPECT_TRUE(engine.Backup(entries, archive)) << engine.ErrorCode();
        std::vector<std::string> lines;
        std::string title;
        TBackupFile reader;
        EXPECT_TRUE(reader.ReadArchiveInfo(archive, &lines, title));
        std::vector<std::string> paths;
        for (const std::string& line : lines)
            paths.push_back(line.substr(0, line.find('\t')).substr(root.size()));
        return paths;
    }
};

TEST_F(BackupSelection, SubfoldersComeFirstDepthFirstThenTheFolderItself)
{
    // Subfolders come before the folder's own files, ordered by name regardless of case, so TEMP
    // follows b; ".hidden" is not skipped.
    EXPECT_EQ(selected({root + "*.* /s"}),
              (std::vector<std::string>{".hidden/h.txt", "a/deep/w.txt", "a/z.doc", "b/y.txt", "TEMP/t.txt",
                                        "temp.txt", "x.txt"}));
}

TEST_F(BackupSelection, MaskAndSubfolderMarkDecideWhatIsScanned)
{
    struct Case {
        std::string entry;
        std::vector<std::string> expected;
    };
    // "*.*" without /s takes only root files; "*.DOC" matches z.doc, so mask matching ignores
    // case; spaces after /s are accepted; a missing folder or a bare folder name selects nothing.
    const Case cases[] = {
        {root + "*.*", {"temp.txt", "x.txt"}},
        {root + "*.DOC /s", {"a/z.doc"}},
        {root + "*.txt /s   ", {".hidden/h.txt", "a/deep/w.txt", "b/y.txt", "TEMP/t.txt", "temp.txt", "x.txt"}},
        {root + "a/*.* /S", {}}, // only a lower-case s marks subfolders
        {root + "missing/*.* /s", {}},
        {root + "b", {}}, // a folder is no file and no mask
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected({c.entry}), c.expected) << c.entry;
}

TEST_F(BackupSelection, SlashSInsideAPathIsNoSubfolderMark)
{
    dir.write("d/srv/sam/f.txt", "f");
    dir.write("d/srv/sam/inner/g.txt", "g");
    // "/sam" in the path is not a trailing " /s", so inner/g.txt is not scanned.
    EXPECT_EQ(selected({root + "srv/sam/*.*"}), (std::vector<std::string>{"srv/sam/f.txt"}));
}

TEST_F(BackupSelection, ExclusionIgnoresCaseAndSkipsEmptyFragments)
{
    // "/temp/" matches the TEMP folder regardless of case but not temp.txt, which has no slash
    // after "temp"; the empty fragment excludes nothing.
    engine.ExcludeList = {"/temp/", ""};
    EXPECT_EQ(selected({root + "*.txt /s"}),
              (std::vector<std::string>{".hidden/h.txt", "a/deep/w.txt", "b/y.txt", "temp.txt", "x.txt"}));
}

TEST_F(BackupSelection, ANamedFileIsTakenAsGivenWhateverTheRules)
{
    engine.ExcludeList = {"TEMP"};
    engine.setBackupMode(bmIncremental); // no store: every file counts as changed
    test::TempDir dataDir;
    auto store = ArchiveFlagStore::open(dataDir.str() + "/archiveflags.db");
    // The file's flag is cleared in the store, so an incremental scan would count it as unchanged.
    store->clearArchiveFlag(root + "TEMP/t.txt");
    engine.setArchiveFlagStore(store.get());
    // The file is taken despite the exclusion and the cleared flag, and a duplicate entry is
    // archived twice.
    EXPECT_EQ(selected({root + "TEMP/t.txt", root + "TEMP/t.txt"}),
              (std::vector<std::string>{"TEMP/t.txt", "TEMP/t.txt"}));
}

TEST_F(BackupSelection, TheArchiveIsNeverPartOfItself)
{
    const std::string inside = root + "self.QBU";
    engine.SaveFileID = true;
    ASSERT_TRUE(engine.Backup({root + "*.*"}, inside));
    // On the second run self.QBU exists and matches *.*, yet only temp.txt and x.txt are archived.
    ASSERT_TRUE(engine.Backup({root + "*.*"}, inside)); // now it exists while scanned
    EXPECT_EQ(engine.FileCount(), 2);

    // Also when the archive is named relative to the working folder.
    const auto cwd = std::filesystem::current_path();
    // The working folder is restored before the assertion, since a failed ASSERT returns at once
    // and would leave later code in root.
    std::filesystem::current_path(root);
    const bool ok = engine.Backup({"*.*"}, "self.QBU");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(ok);
    EXPECT_EQ(engine.FileCount(), 2);
}

TEST_F(BackupSelection, LinksToFoldersAreNamedNotFollowedAndEntriesMatchingNothingAreKept)
{
    // up points to d itself, to_a to a folder and to_x.doc to a file.
    ASSERT_EQ(::symlink("..", (root + "b/up").c_str()), 0);
    ASSERT_EQ(::symlink("../a", (root + "b/to_a").c_str()), 0);
    ASSERT_EQ(::symlink("../x.txt", (root + "b/to_x.doc").c_str()), 0);
    const auto paths = selected({root + "*.doc /s", root + "*.pdf /s", dir.str() + "/none/*.*", root + "x.txt"});
    // The link to a file is taken under its own name; links to folders are not entered, so up
    // cannot loop back into d.
    EXPECT_EQ(paths, (std::vector<std::string>{"a/z.doc", "b/to_x.doc", "x.txt"}));
    EXPECT_EQ(engine.SkippedList, (std::vector<std::string>{"link to a folder, not followed: " + root + "b/to_a",
                                                            "link to a folder, not followed: " + root + "b/up"}));
    // Entries that select nothing are kept as given, " /s" included; x.txt, named directly, is not
    // listed.
    EXPECT_EQ(engine.EntriesMatchingNothing, (std::vector<std::string>{root + "*.pdf /s", dir.str() + "/none/*.*"}));
}

TEST_F(BackupSelection, IncrementalRunsSelectOnlyWhatChangedSinceTheLastRun)
{
    test::TempDir dataDir;
    auto store = ArchiveFlagStore::open(dataDir.str() + "/archiveflags.db");
    ASSERT_TRUE(store);
    engine.setArchiveFlagStore(store.get());
    engine.setBackupMode(bmIncremental);
    // Switching to incremental mode turns SetArchiveFlag on.
    EXPECT_TRUE(engine.SetArchiveFlag);

    // The first run takes both root files, the next takes none, and after an append only x.txt.
    EXPECT_EQ(selected({root + "*.*"}).size(), 2u);
    EXPECT_TRUE(selected({root + "*.*"}).empty());
    std::ofstream(root + "x.txt", std::ios::app) << "changed";
    EXPECT_EQ(selected({root + "*.*"}), std::vector<std::string>{"x.txt"});

    // A file named relative to the working folder is cleared under its
    // absolute path, the one the scan looks up.
    std::ofstream(root + "x.txt", std::ios::app) << "named";
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    const bool named = engine.Backup({"x.txt"}, archive);
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(named);
    EXPECT_TRUE(selected({root + "*.*"}).empty());

    // A run that does not complete its archive leaves the attributes set.
    std::ofstream(root + "x.txt", std::ios::app) << "again";
    // Cancels on the first progress call that names a file, so the archive is not completed.
    engine.OnProgress = [](TBackupFile& e, const std::string& name, TPercentage, bool&) {
        if (!name.empty())
            e.Cancel();
    };
    EXPECT_FALSE(engine.Backup({root + "*.*"}, archive));
    // The handler is removed so the following selected() run completes.
    engine.OnProgress = nullptr;
    EXPECT_EQ(selected({root + "*.*"}), std::vector<std::string>{"x.txt"});
}

} // namespace
} // namespace ulvex
