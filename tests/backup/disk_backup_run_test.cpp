// The desktop program's disk run on real folders with the real engine:
// archive names, report lines, last-run cells, removal of old archives, the
// refused run, missing sources, a target that cannot be made, Abort and the
// file details.

#include "backup/disk_backup_run.h"

#include "common/job_lists.h"
#include "common/language.h"
#include "common/time_stamp.h"
#include "platform/archive_flag_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Keeps every call the run makes so it can be checked afterwards; onDetail and onJobProgress let a
// test act while the run is still working, as the abort test does through onDetail.
class RecordingObserver : public DiskRunObserver {
public:
    void reportLine(const std::string& line) override { lines.push_back(line); }
    void showDetail(DiskRunDetail detail, const std::string& value) override
    {
        // Only the latest value of each detail kind is kept.
        details[detail] = value;
        if (onDetail)
            onDetail(detail, value);
    }
    void showJobProgress(int percent) override
    {
        if (onJobProgress)
            onJobProgress(percent);
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void runStarted() override { ++started; }
    void runEnded() override { ++ended; }
    void lastRunWritten(std::size_t row, const std::string& lastRun) override { lastRuns[row] = lastRun; }

    bool hasLine(const std::string& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // rfind from position 0 can match only at the start, so this filters by prefix.
    std::vector<std::string> linesStartingWith(const std::string& start) const
    {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.rfind(start, 0) == 0)
                found.push_back(line);
        return found;
    }

    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::map<DiskRunDetail, std::string> details;
    // Keyed by job row; the rows start at 1 because row 0 of jobs_ is the header.
    std::map<std::size_t, std::string> lastRuns;
    std::function<void(DiskRunDetail, const std::string&)> onDetail;
    std::function<void(int)> onJobProgress;
    int started = 0;
    int ended = 0;
};

class DiskBackupRunTest : public ::testing::Test {
protected:
    // Row 0 of jobs_ is a header, so the jobs added by addJob land in rows 1, 2 and 3 in call
    // order; the row numbers the tests check rely on this.
    DiskBackupRunTest()
    {
        store_ = ArchiveFlagStore::open((dir_.path() / "archiveflags.db").string());
        engine_.setArchiveFlagStore(store_.get());
        jobs_.push_back({"Active", "Name", "Source", "Mask", "Sub", "Target", "Last run"});
        // The clock reads clock_ on each call, so a test moves the run's time by assigning clock_
        // before calling run.
        settings_.clock = [this] { return clock_; };
        // With the clock at 5 January 2024, a 14-day limit and a minimum of 0, archives dated 2023
        // are old enough to be removed.
        settings_.maxAgeDays = 14;
        settings_.minKeep = 0;
    }

    std::string path(const std::string& relative) const { return (dir_.path() / relative).string(); }

    // A job backing up src/<name> (with subfolders) into out/<name>.
    void addJob(const std::string& name, const std::string& target = {})
    {
        dir_.write("src/" + name + "/a.txt", "alpha of " + name);
        dir_.write("src/" + name + "/sub/b.txt", "beta of " + name);
        jobs_.push_back({"Y", name, path("src/" + name), "", "Y",
                         target.empty() ? path("out/" + name) : target, "old"});
    }

    DiskRunTotals run(TBackupMode mode)
    {
        // A fresh observer for each run keeps lines and counters to that run; onObserver then
        // installs the test's hooks on it.
        observer_ = RecordingObserver{};
        if (onObserver)
            onObserver(observer_);
        settings_.mode = mode;
        // Each call builds a new DiskBackupRun over the same jobs_, engine and flag store, so one
        // run sees what an earlier run left in the table, the store and on disk.
        return DiskBackupRun(settings_, jobs_, texts_, engine_, continue_, observer_).run();
    }

    std::string t(int number) const { return texts_.text(number); }
    std::string archive(const std::string& job, const std::string& name) const
    {
        return path("out/" + job + "/" + name);
    }

    TempDir dir_;
    std::unique_ptr<ArchiveFlagStore> store_;
    TBackupFile engine_;
    LanguageTexts texts_;
    Table jobs_;
    DiskRunSettings settings_;
    std::atomic<bool> continue_{true};
    RecordingObserver observer_;
    std::function<void(RecordingObserver&)> onObserver;
    std::tm clock_ = MakeLocalTime(2024, 1, 5, 10, 30);
};

TEST_F(DiskBackupRunTest, FullAndIncrementalRunsNameArchivesReportAndThinOut)
{
    addJob("one");
    addJob("two");
    addJob("three");
    // Old archives of job one: two fulls, an incremental and a further
    // volume before the cutoff, a text file that is never touched.
    for (const char* old : {"20230101-0000.QBU", "20230101-0000.002", "20230101-1200.QBI",
                            "20230102-0000.QBU", "notes.txt"})
        dir_.write(std::string("out/one/") + old, "old");

    const DiskRunTotals full = run(bmAll);
    EXPECT_TRUE(full.completed);
    EXPECT_EQ(full.jobsDone, 3);
    // Three jobs with a.txt and sub/b.txt each make six files.
    EXPECT_EQ(full.files, 6);
    for (const char* job : {"one", "two", "three"})
        EXPECT_TRUE(fs::exists(archive(job, "20240105-1030.QBU"))) << job;
    // The heading gives the weekday, two blanks, then the date as dd-mm-yyyy and the time.
    EXPECT_EQ(observer_.lines[0], t(lang::DiskReportHeading) + " Friday  05-01-2024 10:30");
    EXPECT_EQ(observer_.lines[1], t(lang::FullBackup));
    EXPECT_TRUE(observer_.hasLine(t(lang::JobLine) + " two"));
    EXPECT_EQ(observer_.linesStartingWith(t(lang::FilesBackedUp) + " 2,  ca. ").size(), 3u);
    // Job one loses its two old full archives, the incremental and the .002 volume, four in all,
    // while the new 2024 archive is kept; the other two jobs report 0.
    EXPECT_TRUE(observer_.hasLine(t(lang::OldBackupsRemoved) + " 4"));
    EXPECT_EQ(observer_.linesStartingWith(t(lang::OldBackupsRemoved) + " 0").size(), 2u);
    EXPECT_TRUE(observer_.hasLine(t(lang::RunResult) + ", 6 " + t(lang::RunFiles) + ", ca. 0.0 MB."));
    EXPECT_TRUE(observer_.hasLine(t(lang::RunFinishedAt) + " 05-01-2024 10:30"));
    // The report closes with a rule of 37 dashes and a line holding a single blank.
    EXPECT_EQ(observer_.lines[observer_.lines.size() - 2], std::string(37, '-'));
    EXPECT_EQ(observer_.lines.back(), " ");
    EXPECT_FALSE(fs::exists(path("out/one/20230102-0000.QBU")));
    EXPECT_FALSE(fs::exists(path("out/one/20230101-0000.002")));
    EXPECT_TRUE(fs::exists(path("out/one/notes.txt")));
    for (std::size_t row = 1; row <= 3; ++row) {
        // The last-run cell uses the day, a short month name and the year, unlike the report's
        // dd-mm-yyyy.
        EXPECT_EQ(jobs_[row][djLastRun], "05 Jan 2024 10:30");
        EXPECT_EQ(observer_.lastRuns[row], "05 Jan 2024 10:30");
    }
    EXPECT_EQ(observer_.started, 1);
    EXPECT_EQ(observer_.ended, 1);

    // Same minute again: the earlier archive survives, the run takes the next
    // free minute. The incremental run takes only the changed file.
    dir_.write("src/two/sub/b.txt", "beta changed");
    // The clock still says 10:30 and each job's folder already holds 20240105-1030.QBU from the
    // full run, so job two's incremental archive becomes 1031.
    const DiskRunTotals incremental = run(bmIncremental);
    EXPECT_EQ(observer_.lines[1], t(lang::IncrementalBackup));
    EXPECT_EQ(incremental.files, 1);
    EXPECT_TRUE(fs::exists(archive("one", "20240105-1030.QBU")));
    EXPECT_TRUE(fs::exists(archive("two", "20240105-1031.QBI")));
    // Jobs one and three had nothing to back up: no empty archive is left.
    EXPECT_FALSE(fs::exists(archive("one", "20240105-1031.QBI")));
    EXPECT_EQ(std::count(observer_.lines.begin(), observer_.lines.end(), t(lang::NothingToBackUp)), 2);
}

TEST_F(DiskBackupRunTest, SharedTargetRefusesTheWholeRun)
{
    addJob("one", path("out/shared"));
    addJob("two");
    // The first and the last job: the case and the blanks around differ.
    addJob("three", "  " + path("out/SHARED/") + " ");
    // Job three's target differs from job one's only by case, surrounding blanks and a trailing
    // slash, yet it counts as the same folder. The run is therefore refused before it starts: no
    // folder is made and no last-run cell changes.
    const DiskRunTotals totals = run(bmAll);
    EXPECT_TRUE(totals.refused);
    EXPECT_EQ(observer_.started, 0);
    ASSERT_EQ(observer_.messages.size(), 1u);
    // The message names both clashing target cells exactly as written in the table, each after a
    // \n\r separator.
    EXPECT_EQ(observer_.messages[0], t(lang::TargetAlreadyUsed) + "\n\r" + t(lang::TargetUsedByJobs) +
                                         "\n\r" + jobs_[1][djTarget] + "\n\r" + jobs_[3][djTarget]);
    EXPECT_EQ(observer_.lines.size(), 2u); // the header lines only
    EXPECT_FALSE(fs::exists(path("out")));
    EXPECT_EQ(jobs_[1][djLastRun], "old");
}

TEST_F(DiskBackupRunTest, MissingSourceAndUncreatableTarget)
{
    addJob("one");
    addJob("gone");
    fs::remove_all(path("src/gone"));
    addJob("two");
    // The job whose source is gone is reported and skipped, yet the run still counts as completed
    // with the other two jobs done.
    const DiskRunTotals totals = run(bmAll);
    EXPECT_TRUE(observer_.hasLine(t(lang::SourceFolderMissing) + " " + path("src/gone")));
    EXPECT_FALSE(fs::exists(path("out/gone")));
    EXPECT_EQ(totals.jobsDone, 2);
    EXPECT_TRUE(totals.completed);
    EXPECT_EQ(jobs_[2][djLastRun], "old");

    // A target below a plain file cannot be made: message, report line, and
    // the run stops as after Abort.
    dir_.write("blocker", "a file");
    // Row 1 is job one, so the run fails at its first job.
    jobs_[1][djTarget] = path("blocker/out");
    clock_ = MakeLocalTime(2024, 1, 6, 9, 0);
    const DiskRunTotals blocked = run(bmAll);
    const std::string line = t(lang::BackupTargetCannotBeCreated) + ": " + path("blocker/out");
    EXPECT_EQ(observer_.messages, std::vector<std::string>{line});
    EXPECT_TRUE(observer_.hasLine(line));
    EXPECT_FALSE(blocked.completed);
    EXPECT_TRUE(observer_.hasLine(t(lang::RunResult) + ", " + t(lang::RunAborted)));
    EXPECT_FALSE(observer_.hasLine(t(lang::JobLine) + " two"));
    // Job two never ran in the blocked run, so its cell keeps the time of the first run.
    EXPECT_EQ(jobs_[3][djLastRun], "05 Jan 2024 10:30");
}

TEST_F(DiskBackupRunTest, AbortInsideALargeFileOfTheSecondJob)
{
    addJob("one");
    addJob("two");
    addJob("three");
    // Incompressible content, so the engine works through many chunks.
    std::string big(48 * 1024 * 1024, '\0');
    std::uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    dir_.write("src/two/big.bin", big);
    onObserver = [this](RecordingObserver& o) {
        o.onDetail = [this](DiskRunDetail detail, const std::string& value) {
            // Clearing continue_ as the engine reaches big.bin aborts job two partway through.
            if (detail == DiskRunDetail::CurrentFile && value.ends_with("big.bin"))
                continue_.store(false);
        };
    };
    const DiskRunTotals totals = run(bmAll);
    EXPECT_FALSE(totals.completed);
    EXPECT_EQ(totals.jobsDone, 1);
    EXPECT_TRUE(observer_.hasLine(t(lang::JobLine) + " two"));
    EXPECT_FALSE(observer_.hasLine(t(lang::JobLine) + " three"));
    EXPECT_TRUE(observer_.hasLine(t(lang::BackupFailed)));
    EXPECT_TRUE(observer_.hasLine(t(lang::RunResult) + ", " + t(lang::RunAborted)));
    // No partial archive of job two is left, and job three's target is never made.
    EXPECT_FALSE(fs::exists(archive("two", "20240105-1030.QBU")));
    EXPECT_FALSE(fs::exists(path("out/three")));
    // The engine stopped before reading all of big.bin.
    EXPECT_LT(engine_.BytesDone(), static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(jobs_[1][djLastRun], "05 Jan 2024 10:30");
    EXPECT_EQ(jobs_[2][djLastRun], "old");
    EXPECT_EQ(jobs_[3][djLastRun], "old");
    // runEnded still comes once after an abort.
    EXPECT_EQ(observer_.ended, 1);
}

TEST_F(DiskBackupRunTest, FileDetailsAreNumberedFromOnePerJob)
{
    addJob("one");
    addJob("two");
    settings_.fileDetails = true;
    run(bmAll);
    // Each detail line starts with a 13-character prefix: file, blanks, the number and ': ',
    // followed by the source path.
    const auto details = observer_.linesStartingWith("file ");
    ASSERT_EQ(details.size(), 4u);
    // In the engine's order, numbered from 1 again for each job.
    const std::vector<std::string> oneFiles{path("src/one/a.txt"), path("src/one/sub/b.txt")};
    EXPECT_TRUE(details[0] == "file      1: " + oneFiles[0] || details[0] == "file      1: " + oneFiles[1]);
    EXPECT_EQ(details[1].substr(0, 13), "file      2: ");
    // Job one's two lines must name different files, whatever order the engine uses.
    EXPECT_NE(details[0].substr(13), details[1].substr(13));
    EXPECT_EQ(details[2].substr(0, 13 + path("src/two/").size()), "file      1: " + path("src/two/"));
    EXPECT_EQ(details[3].substr(0, 13), "file      2: ");
    for (const auto& line : details)
        EXPECT_EQ(line.find("FID"), std::string::npos) << line;
}

} // namespace
} // namespace ulvex
