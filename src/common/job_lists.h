#pragma once

// The lists a user edits in the desktop program (disk jobs, FTP jobs,
// immediate folders, immediate queue, schedule, ignore list, notes), their
// designed content on a first start, the upgrade of older file layouts, and
// the small editing rules that belong to the lists themselves.

#include "common/file_names.h"
#include "common/table.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

enum DiskJobColumn : std::size_t {
    djActive, djName, djSource, djMask, djSubDirs, djTarget, djLastRun, djColumnCount
};
enum FtpJobColumn : std::size_t {
    fjActive, fjName, fjSource, fjMask, fjSubDirs, fjLastRun, fjColumnCount
};
enum ImFolderColumn : std::size_t { ifActive, ifName, ifFolder, ifSubDirs, ifColumnCount };
enum ImQueueColumn : std::size_t { iqFirstSeen, iqChanges, iqPath, iqColumnCount };
enum ScheduleColumn : std::size_t {
    scActive, scDay, scTime, scFullDisk, scIncDisk, scFullFtp, scIncFtp, scBusy, scCode,
    scShutDown, scColumnCount
};

// Language text numbers of the column titles, in column order.
inline constexpr int kDiskJobTitles[djColumnCount] = {211, 17, 18, 284, 285, 19, 20};
inline constexpr int kFtpJobTitles[fjColumnCount] = {211, 215, 216, 284, 285, 217};
inline constexpr int kImFolderTitles[ifColumnCount] = {211, 17, 18, 285};
inline constexpr int kImQueueTitles[iqColumnCount] = {290, 292, 291};
inline constexpr int kScheduleTitles[scColumnCount] = {307, 308, 309, 310, 311,
                                                       312, 313, 314, 333, 334};

// Language texts of the days Monday..Sunday, and of "every day".
inline constexpr int kFirstDayText = 354;
inline constexpr int kEveryDayText = 362;
// Language texts of a new disk job's name and source folder.
inline constexpr int kNewJobNameText = 111;
inline constexpr int kNewJobSourceText = 112;

struct JobLists {
    Table diskJobs;  // row 0: titles
    Table ftpJobs;
    Table imFolders;
    Table imQueue;
    Table schedule;
    std::vector<std::string> ignoreList; // sorted without regard to case
    std::vector<std::string> notes;      // one entry per line
};

// The content before any file is read: each table a title row and one
// empty (inactive) record, the schedule three empty lines, the default
// ignore list, no notes.
JobLists DefaultJobLists();

// The default ignore-list entries.
std::vector<std::string> DefaultIgnoreList();

// Column layouts. `columnsAsRead` is the column count of the file as read:
// a disk table of 5 columns and an FTP table of 4 get the mask and
// subfolder columns; then every table gets exactly its column count.
void EnforceDiskJobLayout(Table& table, std::size_t columnsAsRead);
void EnforceFtpJobLayout(Table& table, std::size_t columnsAsRead);
void EnforceLayouts(JobLists& lists);

// Each list whose file exists replaces the list in `lists`; then the layouts
// are enforced. A missing file is no error. False (and `error`) when a file
// exists but cannot be read; the lists read up to then are kept.
bool LoadJobLists(const TFenP& names, JobLists& lists, std::string* error = nullptr);

// Writes Disk.csv, FTP.csv, IB.csv, IBFiles.csv and schedule.csv, in that
// order, stopping at the first failure.
bool SaveJobTables(const TFenP& names, const JobLists& lists, std::string* error = nullptr);

// Writes Ignorelist.txt and Notes.txt.
bool SaveIgnoreListAndNotes(const TFenP& names, const JobLists& lists,
                            std::string* error = nullptr);

// The service's write-back of a job list after its run: empty cells bare,
// written only when the table holds at least one job below its title row
// (true without writing otherwise).
bool SaveServiceJobTable(const std::string& file, const Table& table,
                         std::string* error = nullptr);

// Sets the title row of every table from the language texts (indexed by
// number); a number beyond the texts leaves its title alone.
void ApplyColumnTitles(JobLists& lists, std::span<const std::string> texts);

// Replaces English and Dutch day names in the schedule's day column by the
// language text of that day.
void TranslateScheduleDays(Table& schedule, std::span<const std::string> texts);

// The name of a new disk job: `baseName` and one character, the first from
// "1" upwards (by character code) that no job name contains, compared
// without regard to case.
std::string NewDiskJobName(const Table& diskJobs, std::string_view baseName);

// Appends a new, inactive disk job with the given name, source text and
// default target folder.
void AddDiskJob(Table& diskJobs, std::string_view name, std::string_view sourceText,
                std::string_view defaultTarget);

// Appends an empty schedule line (inactive, nothing ticked).
void AddScheduleLine(Table& schedule);

// Ignore-list editing. Insert trims the text; an empty text does nothing
// (-1); a new text (compared without regard to case) goes into its sorted
// place. Returns the index of the entry equal to the text.
int IgnoreListInsert(std::vector<std::string>& list, std::string_view text);
// Removes entry `index` and returns it; empty when out of range.
std::string IgnoreListDelete(std::vector<std::string>& list, std::size_t index);
// True when the path contains one of the entries, without regard to case.
bool IsIgnoredPath(std::string_view path, std::span<const std::string> list);

} // namespace ulvex
