// The real service under faults: a full disk, a kill at points of its runs,
// FTP and SMTP servers that go away or stop answering, and a flood on the
// status port.
#include "service_harness.h"

#include "backup/ftp_file_list.h"
#include "backup/version_archive.h"
#include "common/job_lists.h"
#include "common/report_file.h"
#include "common/status_link.h"
#include "common/table.h"
#include "engine/backup_file.h"
#include "platform/archive_flag_store.h"
#include "platform/text_pieces.h"
#include "support/engine_files.h"
#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"
#include "support/reserved_port.h"
#include "support/smtp_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <random>
#include <set>

namespace ulvex::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Collects only regular files, at any depth. The error_code overloads end the walk at the first
// error, so a missing folder gives an empty set rather than an exception.
std::set<fs::path> filesBelow(const fs::path& folder)
{
    std::set<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            found.insert(it->path());
    return found;
}

// `before` may hold paths from other folders too; only the files now below `folder` that it lacks
// are returned.
std::set<fs::path> newFiles(const std::set<fs::path>& before, const fs::path& folder)
{
    std::set<fs::path> added;
    for (const fs::path& file : filesBelow(folder))
        if (!before.contains(file))
            added.insert(file);
    return added;
}

// The paths an archive holds; empty when it cannot be read.
std::vector<std::string> archivedFiles(const fs::path& archive)
{
    TBackupFile engine;
    std::vector<std::string> files;
    std::string title;
    // A failed read gives no list at all, so holds() on it is false for every file.
    if (!engine.ReadArchiveInfo(archive.string(), &files, title))
        return {};
    return files;
}

bool archiveIsWhole(const fs::path& archive)
{
    TBackupFile engine;
    return engine.TestArchive(archive.string());
}

// The archive's list names `file` (each entry: path, tab, date and size).
bool holds(const std::vector<std::string>& files, const fs::path& file)
{
    // An entry without a tab compares whole, because find returns npos and substr then keeps the
    // entire string.
    return std::any_of(files.begin(), files.end(),
                       [&](const std::string& entry) { return entry.substr(0, entry.find('\t')) == file.string(); });
}

// The report being written now (not finished) contains `text`.
bool unfinishedReportHas(const ServiceHarness& h, const std::string& text)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(h.reportFolder(), ec)) {
        const std::string content = readFile(e.path());
        // A report counts as unfinished while it lacks the closing "<eof>" line. Every entry of
        // the folder is read before its extension is checked.
        if (e.path().extension() == ".rep" && !contains(content, "\r\n<eof>\r\n") && contains(content, text))
            return true;
    }
    return false;
}

std::string lastReport(const ServiceHarness& h)
{
    const auto reports = h.finishedReports();
    return reports.empty() ? std::string() : readFile(reports.back());
}

// Sends `command` and waits for the end of the run it starts; its report.
std::string runToEnd(ServiceHarness& h, std::int32_t command)
{
    // Counted before the command is sent, so a report that was already finished cannot end the
    // wait.
    const std::size_t reports = h.finishedReports().size();
    h.exchange(command);
    h.waitForReports(reports + 1);
    return lastReport(h);
}

// Every row has as many cells as the header row; `rows` > 0 also fixes the
// number of rows.
::testing::AssertionResult wholeTable(const fs::path& file, std::size_t rows = 0)
{
    // An empty table also fails, because without a header row there is nothing to compare the rows
    // with.
    Table table;
    if (readTableFile(file, table) != TableFileStatus::Ok || table.empty())
        return ::testing::AssertionFailure() << file << " cannot be read";
    if (rows != 0 && table.size() != rows)
        return ::testing::AssertionFailure() << file << " has " << table.size() << " rows";
    for (const TableRow& row : table)
        if (row.size() != table[0].size())
            return ::testing::AssertionFailure() << file << " has a short row";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult wholeStore(const fs::path& db)
{
    // If the open fails, result stays empty and the check below fails with an empty message;
    // sqlite3_close accepts the null handle. integrity_check returns the single row "ok" for a
    // sound database and rows of problems otherwise, which the callback joins.
    sqlite3* handle = nullptr;
    std::string result;
    // Opened for writing, as the restarted service opens it: a journal a
    // killed run left behind is rolled back first.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(
            handle, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    sqlite3_close(handle);
    if (result != "ok")
        return ::testing::AssertionFailure() << db << ": " << result;
    return ::testing::AssertionSuccess();
}

// The files other programs read back, as they were before a run: after a
// kill each one must be that old content or a whole new one.
class SharedFiles {
public:
    SharedFiles(const ServiceHarness& h, fs::path catalogueFolder)
        : h_(h), catalogueFolder_(std::move(catalogueFolder))
    {
        // A file that does not exist yet is recorded as nullopt, which expectOldOrWhole reads as
        // "did not exist".
        for (const fs::path& file : files())
            before_[file] = fs::exists(file) ? std::optional(readFile(file)) : std::nullopt;
    }

    void expectOldOrWhole() const
    {
        for (const fs::path& file : files()) {
            const auto old = before_.find(file);
            const bool existed = old != before_.end() && old->second;
            // A file may be missing afterwards only if it was missing before the kill.
            if (!fs::exists(file)) {
                EXPECT_FALSE(existed) << file << " is gone";
                continue;
            }
            // Unchanged content passes without a check of its form; anything else must be a whole
            // new file.
            if (existed && readFile(file) == *old->second)
                continue;
            EXPECT_TRUE(whole(file));
        }
        // The archive flag database is not compared with its old content, only run through
        // SQLite's integrity check.
        const fs::path db = h_.data() / "archiveflags.db";
        if (fs::exists(db)) {
            EXPECT_TRUE(wholeStore(db));
        }
    }

private:
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> all = {h_.names().diskJobsFile, h_.names().ftpJobsFile,
                                     h_.reportFolder() / "mailretry.txt", catalogueFolder_ / kCatalogueFileName};
        std::error_code ec;
        // The .FLQ lists are gathered on every call, so one created between the snapshot and the
        // check has no old content and must be whole.
        for (const auto& e : fs::directory_iterator(h_.data(), ec))
            if (e.path().extension() == ".FLQ")
                all.push_back(e.path());
        return all;
    }

    ::testing::AssertionResult whole(const fs::path& file) const
    {
        if (file.filename() == "mailretry.txt") {
            const std::string text = readFile(file);
            // A list torn mid-write would lack its final CRLF; an empty file counts as torn too.
            if (text.empty() || !text.ends_with("\r\n"))
                return ::testing::AssertionFailure() << "a torn retry list: " << text;
            // Every name in the list must still exist, so the list never points at a report that
            // is gone.
            for (std::string_view line : splitLines(text))
                if (!line.empty() && !fs::exists(std::string(line)))
                    return ::testing::AssertionFailure() << "the retry list names " << line;
            return ::testing::AssertionSuccess();
        }
        const bool jobList = file == h_.names().diskJobsFile || file == h_.names().ftpJobsFile;
        // The two job lists are also held to a fixed number of rows; other tables are held only to
        // equal row widths.
        auto table = wholeTable(file, jobList ? 2 : 0);
        if (!table || file.filename() != kCatalogueFileName)
            return table;
        Table catalogue;
        readTableFile(file, catalogue);
        // Row 0 is the header. Column 2 of each record names the version file, which must exist in
        // the catalogue folder.
        for (std::size_t i = 1; i < catalogue.size(); ++i)
            if (!fs::exists(catalogueFolder_ / catalogue[i][2]))
                return ::testing::AssertionFailure() << "the catalogue names a missing " << catalogue[i][2];
        return table;
    }

    // This member is a reference, so a SharedFiles must not outlive the harness it reads.
    const ServiceHarness& h_;
    fs::path catalogueFolder_;
    std::map<fs::path, std::optional<std::string>> before_;
};

// Sends `command`, waits until `reached` holds (or, without one, a delay the
// seeded generator draws), then kills the service. A run that ends before
// the test saw its point (a busy machine) is killed after its end.
void killDuring(ServiceHarness& h, std::int32_t command, const std::function<bool()>& reached,
                std::mt19937& random)
{
    // Taken before the command, so only a run that finishes after it counts as ended.
    const std::size_t reports = h.finishedReports().size();
    h.exchange(command);
    // A new finished report also ends the wait, so a run faster than the test is killed after its
    // end rather than failing. Only a run that does neither within 60 s fails.
    if (reached)
        EXPECT_TRUE(WaitUntil([&] { return reached() || h.finishedReports().size() > reports; }, 60s))
            << "the run neither came to the point nor ended";
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 600)(random)));
    h.crash();
}

// A service whose reports all fail to be mailed (no SMTP server listens on
// its port), so that every run also rewrites the retry list.
ServiceConfig faultConfig(const ServiceHarness& h)
{
    ServiceConfig c = h.baseConfig();
    MailReports(c);
    c.diskRemoveAfter = 1000;
    c.ftpRemoveAfter = 1000;
    c.imEvery = 1000;
    c.imRemove = 100000;
    return c;
}

// ---------------------------------------------------------------- full disk

TEST(FaultInjection, AFullDiskEndsTheJobAndTheNextRunSavesTheSameFiles)
{
    ServiceHarness h;
    const auto& d = h.dir();
    const fs::path big = d.path() / "big", small = d.path() / "small";
    const fs::path bigTarget = d.path() / "to-big", smallTarget = d.path() / "to-small";
    d.write("big/a.txt", "alpha");
    d.write("small/s.txt", "small");
    ServiceConfig c = h.baseConfig();
    c.diskRemoveAfter = 1000;
    c.diskJobs.push_back(DiskJob("Y", "Big", big.string(), bigTarget.string()));
    c.diskJobs.push_back(DiskJob("Y", "Small", small.string(), smallTarget.string()));
    h.writeConfig(c);
    h.env()["ULVEXBACKUP_CLOCK_START"] = "2026-01-05 10:00:00";
    h.start();
    runToEnd(h, kRunFullDisk);
    ASSERT_EQ(h.stop(), 0);
    // The first day's full run leaves exactly one archive in the big job's target, the state the
    // later runs are compared with.
    const auto bigBefore = filesBelow(bigTarget);
    ASSERT_EQ(bigBefore.size(), 1u);
    Table jobs;

    // Two megabytes that do not compress, where 128 kB fit.
    d.write("big/a.txt", "alpha, changed");
    // 2 << 20 is 2,097,152 bytes of noise, more than the limit set next lets the archive hold.
    d.write("big/b.bin", noiseBytes(2 << 20, 16));
    d.write("small/s2.txt", "small, new");
    h.limitFileSize(256);
    // Each run gets its own day from the clock variable, so the last-run dates below are known.
    h.env()["ULVEXBACKUP_CLOCK_START"] = "2026-01-06 10:00:00";
    h.start();
    runToEnd(h, kRunIncrementalDisk);
    ASSERT_EQ(h.stop(), 0);
    const std::string report = lastReport(h);
    EXPECT_TRUE(contains(report, PadLabel("T118"))) << "the engine's error: " << report;
    EXPECT_TRUE(contains(report, "\r\nT67\r\n")) << report;
    EXPECT_EQ(filesBelow(bigTarget), bigBefore) << "the incomplete archive is deleted";
    // An empty `before` set makes newFiles list every file in the small target: the first full
    // archive and this run's one.
    const auto smallSaved = newFiles({}, smallTarget);
    ASSERT_EQ(smallSaved.size(), 2u) << "the next job still runs";
    ASSERT_EQ(readTableFile(h.names().diskJobsFile, jobs), TableFileStatus::Ok);
    EXPECT_EQ(jobs[1][djLastRun], "") << "the failed job gets no new last run";
    // Row 2 is Small; its last run is this run's clock start, to the minute.
    EXPECT_EQ(jobs[2][djLastRun], "06 Jan 2026 10:00");
    {
        // The braces close the store before the service restarts and opens the same database.
        auto store = ArchiveFlagStore::open((h.data() / "archiveflags.db").string());
        ASSERT_TRUE(store);
        // A file that never made it into an archive keeps its flag set, so the next incremental
        // run picks it up. The small job's new file was saved, so its flag is cleared.
        EXPECT_TRUE(store->isArchiveSet((big / "a.txt").string()));
        EXPECT_TRUE(store->isArchiveSet((big / "b.bin").string()));
        EXPECT_FALSE(store->isArchiveSet((small / "s2.txt").string()));
    }

    // Zero lifts the file size limit, which the third run needs to succeed.
    h.limitFileSize(0);
    h.env()["ULVEXBACKUP_CLOCK_START"] = "2026-01-07 10:00:00";
    h.start();
    const std::string retry = runToEnd(h, kRunIncrementalDisk);
    EXPECT_FALSE(contains(retry, PadLabel("T118"))) << retry;
    // Exactly one new archive appears in the big target, and it must hold both the changed a.txt
    // and the new b.bin.
    const auto retried = newFiles(bigBefore, bigTarget);
    ASSERT_EQ(retried.size(), 1u);
    const auto saved = archivedFiles(*retried.begin());
    EXPECT_TRUE(holds(saved, big / "a.txt"));
    EXPECT_TRUE(holds(saved, big / "b.bin"));
    EXPECT_EQ(filesBelow(smallTarget).size(), 2u) << "nothing new in the other job";
    EXPECT_EQ(h.stop(), 0);
}

// ------------------------------------------------------------ kill points

// One kill point of a run: what the test waits for before the kill; none
// means a delay drawn from the seeded generator.
struct KillPoint {
    const char* name;
    std::function<bool()> reached;
};

TEST(FaultInjection, ADiskRunKilledAnywhereLeavesWholeFilesAndTheNextRunSavesEveryChange)
{
    ServiceHarness h;
    const auto& d = h.dir();
    const fs::path one = d.path() / "one", two = d.path() / "two";
    const fs::path target = d.path() / "target", second = d.path() / "second";
    d.write("one/a.txt", "alpha");
    d.write("two/b.txt", "bravo");
    ServiceConfig c = faultConfig(h);
    c.diskJobs.push_back(DiskJob("Y", "One", one.string(), target.string()));
    c.diskJobs.push_back(DiskJob("Y", "Two", two.string(), second.string()));
    h.writeConfig(c);
    h.start();
    runToEnd(h, kRunFullDisk);
    // No SMTP server listens, so the first run already leaves a retry list for SharedFiles to
    // watch.
    ASSERT_TRUE(fs::exists(h.reportFolder() / "mailretry.txt"));

    // A fixed seed draws the same delays on every run of the test.
    std::mt19937 random(16);
    std::set<fs::path> known;
    // The predicates capture `known` by reference. It is reset each round before the kill, so
    // "appears" means new in this round.
    const KillPoint points[] = {
        {"the first archive appears", [&] { return !newFiles(known, target).empty(); }},
        {"the first job is reported", [&] { return unfinishedReportHas(h, PadLabel("T81")); }},
        {"the second archive appears", [&] { return !newFiles(known, second).empty(); }},
        {"a random moment", nullptr},
        {"another random moment", nullptr},
    };
    int round = 0;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        ++round;
        // A 6 MiB noise file (6 << 20 bytes) keeps the first job busy long enough for the kill
        // points to be met mid-run. The new file in `two` gives the second job a change each
        // round.
        const std::vector<fs::path> changed = {
            d.write("one/a.txt", "alpha " + std::to_string(round)),
            d.write("one/big.bin", noiseBytes(6 << 20, round)),
            d.write("two/r" + std::to_string(round) + ".txt", "new"),
        };
        const auto before = filesBelow(target), secondBefore = filesBelow(second);
        // `known` holds the files of both targets, because the predicates and the check below look
        // in either.
        known = before;
        known.insert(secondBefore.begin(), secondBefore.end());
        // The snapshot is taken before the command, so "old" means the content the run started
        // from.
        const SharedFiles shared(h, target);
        killDuring(h, kRunIncrementalDisk, point.reached, random);
        shared.expectOldOrWhole();

        h.start();
        const std::string report = runToEnd(h, kRunIncrementalDisk);
        // T67 appears with the failed run in the full-disk test; the run after a restart must not
        // show it.
        EXPECT_FALSE(contains(report, "\r\nT67\r\n")) << report;
        // Each change is in a whole archive written since the round began.
        for (const fs::path& file : changed) {
            bool saved = false;
            // Files under `one` belong to the first job and its target, the rest to the second.
            for (const fs::path& archive : newFiles(known, file.parent_path() == one ? target : second))
                saved = saved || (holds(archivedFiles(archive), file) && archiveIsWhole(archive));
            EXPECT_TRUE(saved) << file;
        }
    }
    EXPECT_EQ(h.stop(), 0);
}

// The run's working folder below the harness's $TMPDIR holds an archive.
bool archivesWaiting(const ServiceHarness& h)
{
    // Archives made for upload wait in a working folder below $TMPDIR. The FTP tests point $TMPDIR
    // at the harness folder so this walk finds them.
    for (const fs::path& file : filesBelow(h.dir().path()))
        if (file.parent_path().filename().string().starts_with("UlvexBackupService.") &&
            file.extension() == ".QBF")
            return true;
    return false;
}

// Every file of `changed` is recorded in the job's file list with its
// present time, and the archive the list names for it is on the server.
void expectUploaded(const ServiceHarness& h, const FtpTestServer& server, const std::string& job,
                    const std::vector<fs::path>& changed)
{
    FtpFileList list;
    // An ASSERT in a void helper ends only this helper; the caller's test goes on.
    ASSERT_EQ(list.load(h.data() / (job + ".FLQ")), TableFileStatus::Ok);
    const auto onServer = filesBelow(server.home());
    for (const fs::path& file : changed) {
        const FtpFileRecord* record = list.find(file.string());
        ASSERT_TRUE(record) << file;
        std::tm local{};
        const std::time_t when = modificationTime(file.string());
        localtime_r(&when, &local);
        // The record must carry the file's current modification time, read in local time, in the
        // list's own text form.
        EXPECT_EQ(record->last, FtpListTimeText(local)) << file;
        // The archive may sit anywhere below the server's home; only its file name is compared.
        EXPECT_TRUE(std::any_of(onServer.begin(), onServer.end(),
                                [&](const fs::path& p) { return p.filename() == record->backupFileName; }))
            << record->backupFileName;
    }
}

TEST(FaultInjection, AnFtpRunKilledAnywhereLeavesWholeFilesAndTheNextRunUploadsEveryChange)
{
    ServiceHarness h;
    FtpServerOptions options;
    // Throttled so that an upload lasts long enough for the kill points to be reached.
    options.throttle = 400000;
    FtpTestServer server(options);
    // Lets archivesWaiting see the run's working folder.
    h.env()["TMPDIR"] = h.dir().path().string();
    const auto& d = h.dir();
    d.write("src/a.txt", "alpha");
    ServiceConfig c = faultConfig(h);
    c.ftpServers[0] = SlotFor(server);
    c.ftpJobs.push_back({"Y", "Docs", (d.path() / "src").string(), "*.*", "Y", ""});
    h.writeConfig(c);
    h.start();
    runToEnd(h, kRunFullFtp);
    ASSERT_TRUE(fs::exists(h.data() / "Docs.FLQ"));

    std::mt19937 random(16);
    std::set<fs::path> known;
    const KillPoint points[] = {
        {"the archives wait for their upload", [&] { return archivesWaiting(h); }},
        {"the upload began", [&] { return !newFiles(known, server.home()).empty(); }},
        {"a random moment", nullptr},
        {"another random moment", nullptr},
    };
    // Round r sets the changed files to base plus r hours, so each round's time differs from the
    // last by whole minutes.
    const std::time_t base = localStamp(2026, 3, 1, 8, 0, 0);
    int round = 0;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        ++round;
        const std::vector<fs::path> changed = {
            d.write("src/a.txt", "alpha " + std::to_string(round)),
            d.write("src/sub/big.bin", noiseBytes(1 << 20, round)),
        };
        // Whole minutes apart: the file list compares times to the minute.
        for (const fs::path& file : changed)
            setModificationTime(file.string(), base + round * 3600);
        // Only server files new this round count as the upload having begun.
        known = filesBelow(server.home());
        // No catalogue is expected in the harness folder, and a file missing both before and after
        // passes. The .FLQ list, the job lists and the retry list carry the check.
        const SharedFiles shared(h, d.path());
        killDuring(h, kRunIncrementalFtp, point.reached, random);
        shared.expectOldOrWhole();

        h.start();
        const std::string report = runToEnd(h, kRunIncrementalFtp);
        // The restarted run must finish without any error line and upload every change the killed
        // run may have lost.
        EXPECT_FALSE(contains(report, "Error: ")) << report;
        expectUploaded(h, server, "Docs", changed);
    }
    EXPECT_EQ(h.stop(), 0);
}

TEST(FaultInjection, AnImmediatePassKilledAnywhereLeavesAWholeCatalogue)
{
    ServiceHarness h;
    const auto& d = h.dir();
    const fs::path watch = d.path() / "watch", versions = d.path() / "versions";
    fs::create_directories(watch);
    fs::create_directories(versions);
    ServiceConfig c = faultConfig(h);
    c.imTarget = versions.string();
    c.imFolders.push_back({"Y", "Watch", watch.string(), "N"});
    h.writeConfig(c);
    h.start();

    const auto catalogueRows = [&] { return ReadCatalogue(versions.string(), CatalogueHeader::Service).size(); };
    // A record from row `from` on names the file and a whole version.
    const auto catalogued = [&](const fs::path& file, std::size_t from) {
        const Table catalogue = ReadCatalogue(versions.string(), CatalogueHeader::Service);
        // min() keeps the start inside the table when `from` exceeds its size, which would
        // otherwise step begin() past end().
        return std::any_of(catalogue.begin() + static_cast<std::ptrdiff_t>(std::min(from, catalogue.size())),
                           catalogue.end(), [&](const TableRow& row) {
                               // Column 0 holds the original path and column 2 the version's file
                               // name in the versions folder.
                               return row[0] == file.string() && archiveIsWhole(versions / row[2]);
                           });
    };
    // Passes until the monitor has queued the changes and a pass saved them.
    const auto passUntilSaved = [&](const std::vector<fs::path>& files, std::size_t from,
                                    std::chrono::milliseconds limit = 60s) {
        return WaitUntil([&] {
            // Each try sends one immediate pass and then polls the status until the service is no
            // longer busy, so the catalogue is read after the pass has ended.
            h.exchange(kRunImmediate);
            WaitUntil([&] {
                auto s = h.exchange(kStatusOnly);
                return s && !s->busy;
            });
            return std::all_of(files.begin(), files.end(), [&](const fs::path& f) { return catalogued(f, from); });
        }, limit);
    };
    // The queue lives in memory only, and a service just started may not
    // watch the folder yet when a change is written: the files change again
    // until a pass has saved them.
    const auto changeUntilSaved = [&](const std::vector<fs::path>& files, const std::string& text) {
        // Rows are counted once before the first attempt, so records of earlier rounds never count
        // as this save.
        const std::size_t rows = catalogueRows();
        // Up to four attempts of 15 s each. Every attempt writes new text ending in the attempt
        // number, so the monitor sees a fresh change.
        for (int attempt = 0; attempt < 4; ++attempt) {
            for (const fs::path& file : files)
                d.write(file.lexically_relative(d.path()).string(), text + "." + std::to_string(attempt));
            if (passUntilSaved(files, rows, 15s))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(changeUntilSaved({watch / "first.txt"}, "first"));

    // The kill comes when the pass has written its first version, or a
    // delay the seeded generator draws after that.
    std::mt19937 random(16);
    // Round 1 kills as soon as a new version appears; rounds 2 to 4 add a delay of up to 300 ms.
    const bool randomDelay[] = {false, true, true, true};
    int round = 0;
    for (const bool delayed : randomDelay) {
        ++round;
        SCOPED_TRACE(round);
        std::vector<fs::path> changed;
        // Three 3 MiB noise files per round, each from its own seed (round × 10 + i), so no two
        // contents repeat.
        for (int i = 0; i < 3; ++i)
            changed.push_back(d.write("watch/v" + std::to_string(i) + ".bin", noiseBytes(3 << 20, round * 10 + i)));
        const auto known = filesBelow(versions);
        // The versions folder is the catalogue folder, so the catalogue's records are checked
        // against the files there.
        const SharedFiles shared(h, versions);
        // Passes run until the monitor has queued a change and one is saved.
        ASSERT_TRUE(WaitUntil([&] {
            // Repeated until a new version file exists, because a pass may run before the monitor
            // has queued the changes.
            h.exchange(kRunImmediate);
            return !newFiles(known, versions).empty();
        }));
        if (delayed)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 300)(random)));
        h.crash();
        shared.expectOldOrWhole();

        h.start();
        // After the restart the changes are written again, since the queue in memory was lost with
        // the kill.
        EXPECT_TRUE(changeUntilSaved(changed, "after the restart " + std::to_string(round)));
        // What the killed pass left half done is gone with the next pass.
        const Table catalogue = ReadCatalogue(versions.string(), CatalogueHeader::Service);
        // A .QBU left by the killed pass without a record must be gone after the new passes; other
        // extensions are not checked.
        for (const fs::path& file : filesBelow(versions))
            EXPECT_TRUE(file.extension() != ".QBU" ||
                        std::any_of(catalogue.begin(), catalogue.end(),
                                    [&](const TableRow& row) { return row[2] == file.filename(); }))
                << file << " is in no catalogue record";
    }
    EXPECT_EQ(h.stop(), 0);
}

// ------------------------------------------------------------ dropped FTP

struct FtpFault {
    const char* fault;      // as the test server plays it
    bool jobFails;          // the run ends with error bits
};

class DroppedFtpServer : public ::testing::TestWithParam<FtpFault> {};

TEST_P(DroppedFtpServer, TheRunEndsInTimeRecordsNothingUnsentAndTheNextRunUploads)
{
    const FtpFault& fault = GetParam();
    ServiceHarness h;
    FtpServerOptions options;
    options.faults = true;
    FtpTestServer server(options);
    h.env()["TMPDIR"] = h.dir().path().string();
    // The short time-out keeps each hung command to about a second, which the duration bound below
    // relies on.
    constexpr auto timeout = 1000ms;
    h.env()["ULVEXBACKUP_FTP_TIMEOUT_MS"] = std::to_string(timeout.count());
    const auto& d = h.dir();
    d.write("src/a.txt", "alpha");
    ServiceConfig c = h.baseConfig();
    c.ftpServers[0] = SlotFor(server);
    c.ftpJobs.push_back({"Y", "Docs", (d.path() / "src").string(), "*.*", "Y", ""});
    h.writeConfig(c);
    h.start();
    runToEnd(h, kRunFullFtp);  // a first backup, so that the next run lists its folder
    // This is the file list after a good run; a failed upload must leave it byte for byte as it is
    // here.
    const std::string listBefore = readFile(h.data() / "Docs.FLQ");
    ASSERT_FALSE(listBefore.empty());

    const std::vector<fs::path> changed = {d.write("src/b.bin", noiseBytes(60000, 1))};
    // A fixed whole-hour time, as in the kill test, since the list compares times to the minute.
    setModificationTime(changed[0].string(), localStamp(2026, 3, 1, 9, 0, 0));
    server.setFault(fault.fault);
    const auto started = std::chrono::steady_clock::now();
    runToEnd(h, kRunIncrementalFtp);
    const auto took = std::chrono::steady_clock::now() - started;
    // Five upload attempts at most, each ended by the time-out, and the
    // pauses between the commands.
    EXPECT_LT(took, 5 * (timeout + 1s) + 5s);
    const std::string report = lastReport(h);
    // "Aborted" under Totals marks a failed job; the LIST faults must not produce it.
    EXPECT_EQ(contains(report, "\r\nTotals:\r\nAborted\r\n"), fault.jobFails) << report;
    if (fault.jobFails) {
        EXPECT_TRUE(contains(report, "Error: ")) << report;
        EXPECT_EQ(readFile(h.data() / "Docs.FLQ"), listBefore) << "nothing unsent is recorded";
    } else {
        // A fault during a listing still lets the changed file go up in the same run.
        expectUploaded(h, server, "Docs", changed);
    }

    server.clearFault();
    // With the fault cleared, the next run uploads the file. If the previous run already did, the
    // record must still be right.
    const std::string retry = runToEnd(h, kRunIncrementalFtp);
    EXPECT_FALSE(contains(retry, "Error: ")) << retry;
    expectUploaded(h, server, "Docs", changed);
    EXPECT_EQ(h.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, DroppedFtpServer,
                         ::testing::Values(FtpFault{"drop STOR", true},      // during the upload
                                           FtpFault{"hang STOR", true},      // stops answering
                                           FtpFault{"drop LIST", false},     // during a listing
                                           FtpFault{"hang LIST", false}),
                         [](const auto& suite) {
                             std::string name = suite.param.fault;
                             // Test names may hold only letters, digits and underscores, so "drop
                             // STOR" becomes "dropSTOR".
                             std::erase_if(name, [](char ch) { return !std::isalpha(static_cast<unsigned char>(ch)); });
                             return name;
                         });

// ------------------------------------------------------------ SMTP faults

class SmtpFault : public ::testing::TestWithParam<const char*> {};

TEST_P(SmtpFault, TheReportWaitsInTheRetryListAndIsMailedOnceTheServerIsBack)
{
    const std::string fault = GetParam();
    ServiceHarness h;
    // One port serves both phases, so a server started later listens where the service already
    // sends.
    const ReservedPort reserved;
    const int port = reserved.port();
    h.env()["ULVEXBACKUP_SMTP_PORT"] = std::to_string(port);
    h.env()["ULVEXBACKUP_MAIL_RETRY_COUNTS"] = "4";
    std::optional<SmtpServer> smtp;
    // "down" starts no server at all; the other faults start one that plays the fault.
    if (fault != "down") {
        smtp.emplace(h.dir().path() / "mail", std::vector<std::string>{}, port);
        smtp->setFault(fault);
    }
    h.dir().write("src/a.txt", "alpha");
    ServiceConfig c = h.baseConfig();
    MailReports(c);
    c.diskJobs.push_back(DiskJob("Y", "Docs", (h.dir().path() / "src").string(),
                                 (h.dir().path() / "target").string()));
    h.writeConfig(c);
    h.start();
    h.exchange(kRunFullDisk);
    const auto reports = h.waitForReports(1);
    const fs::path retryList = h.reportFolder() / "mailretry.txt";
    // The retry list must hold exactly the report's path and CRLF, once.
    ASSERT_TRUE(WaitUntil([&] { return readFile(retryList) == reports[0].string() + "\r\n"; }))
        << readFile(retryList);
    if (smtp) {
        EXPECT_TRUE(smtp->messages().empty());
    }

    // Either the fault is cleared or, in the "down" case, a server now starts on the same port.
    if (smtp)
        smtp->setFault("");
    else
        smtp.emplace(h.dir().path() / "mail", std::vector<std::string>{}, port);
    const auto mails = smtp->waitForMessages(1, 30);
    ASSERT_EQ(mails.size(), 1u);
    // The retried mail gets its own subject, and its body is the report with its totals.
    EXPECT_EQ(mails[0].header("Subject"), "Retry mail: Nightly");
    EXPECT_TRUE(contains(mails[0].body(), "Totals:"));
    // The report leaves the retry list once mailed, and the list file is removed when it is empty.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(retryList); }));
    EXPECT_EQ(h.stop(), 0);
    // Checked after stop, so a second send during shutdown would also be seen.
    EXPECT_EQ(smtp->messages().size(), 1u) << "mailed once";
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, SmtpFault, ::testing::Values("down", "refuse", "drop"));

// ------------------------------------------------------- status port load

int entriesIn(const fs::path& folder)
{
    std::error_code ec;
    // A folder that cannot be listed counts as zero entries, since the failed iterator equals the
    // end one.
    return static_cast<int>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

int connectTo(std::uint16_t port)
{
    // SOCK_CLOEXEC keeps the descriptor out of any program exec'd later.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A socket that failed or did not connect gives -1; a failed socket() needs no close.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(FaultInjection, TheStatusPortKeepsAnsweringUnderAFloodAndLeaksNothing)
{
    ServiceHarness h;
    h.writeConfig(h.baseConfig());
    h.start();
    ASSERT_TRUE(h.exchange(kStatusOnly));
    // On Linux, /proc/<pid>/fd lists the process's open descriptors and /proc/<pid>/task its
    // threads.
    const fs::path proc = "/proc/" + std::to_string(h.pid());
    // Counted while the harness's own connection is open; the comparison after the flood is made
    // in the same state.
    const int fdsBefore = entriesIn(proc / "fd");
    const int threadsBefore = entriesIn(proc / "task");

    // A well-behaved client: one request at a time, a new connection when the
    // service dropped the old one.
    std::atomic<bool> flooding{true};
    std::atomic<long> slowest{0};
    std::atomic<int> exchanges{0}, failures{0};
    std::thread poller([&] {
        // Each exchange may take 500 ms, and a poll also gives up after 500 ms of retries in
        // total.
        StatusClient client(std::chrono::milliseconds(500));
        std::string error;
        while (flooding) {
            const auto start = std::chrono::steady_clock::now();
            bool ok = false;
            while (!ok && std::chrono::steady_clock::now() - start < 500ms) {
                if (!client.Connected())
                    client.Connect(h.statusPort(), error);
                ok = client.Connected() && client.Exchange(kStatusOnly, error).has_value();
                if (!ok)
                    client.Disconnect();
            }
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start).count();
            // Only this thread writes slowest, so the load and the store need not be one atomic
            // step.
            slowest = std::max(slowest.load(), ms);
            // Picks which counter to raise; each poll counts once.
            ++(ok ? exchanges : failures);
            std::this_thread::sleep_for(20ms);
        }
    });

    // 20 connections that never send, 1,000 opened and dropped, and 200 that
    // send part of a record and drop it.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(connectTo(h.statusPort()));
    // 60 zero bytes, fewer than the 155 bytes of a full status record.
    const char part[60] = {};
    // Indices 0 to 999 connect and close at once; 1000 to 1199 first send the partial record.
    for (int i = 0; i < 1200; ++i) {
        const int fd = connectTo(h.statusPort());
        // MSG_NOSIGNAL stops a SIGPIPE if the service already closed the socket, and the (void)!
        // silences the unused-result warning.
        if (fd >= 0 && i >= 1000)
            (void)!::send(fd, part, sizeof part, MSG_NOSIGNAL);
        if (fd >= 0)
            ::close(fd);
    }
    for (int fd : idle)
        if (fd >= 0)
            ::close(fd);
    flooding = false;
    poller.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(exchanges, 0);
    EXPECT_LT(slowest, 500) << "milliseconds for the slowest answer";

    // With the harness's own link open again, as when counting before, the
    // service is back to what it held once it closed what the flood left.
    ASSERT_TRUE(h.connect()) << "the flood may have closed the harness's own connection";
    EXPECT_TRUE(h.exchange(kStatusOnly));
    // Connections the flood left may be closed some time later, so the counts get up to 15 s to
    // fall back.
    EXPECT_TRUE(WaitUntil([&] { return entriesIn(proc / "fd") <= fdsBefore; }, 15s))
        << entriesIn(proc / "fd") << " descriptors, " << fdsBefore << " before";
    EXPECT_TRUE(WaitUntil([&] { return entriesIn(proc / "task") <= threadsBefore; }, 15s))
        << entriesIn(proc / "task") << " threads, " << threadsBefore << " before";
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
