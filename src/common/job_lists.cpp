/*
 * Loads the job tables, the ignore list and the notes from the files named in TFenP, brings each
 * table to its current column layout, and saves them back. It also edits these lists for the user
 * interface. Each Table keeps row 0 as the title row and its records from row 1; LoadJobLists
 * restores that layout after reading, even when a load fails. The ignore list is kept in
 * lessNoCase order so that IgnoreListInsert can place new entries by binary search.
 */
#include "common/job_lists.h"

#include "platform/ascii_case.h"

#include "common/ini_file.h"
#include "common/text_file_io.h"

#include <algorithm>

namespace ulvex {

namespace {

bool lessNoCase(const std::string& a, const std::string& b)
{
    // Folded bytes compare as unsigned, so bytes from 128 up sort after all ASCII ones.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) {
                                            return static_cast<unsigned char>(asciiLower(x)) <
                                                   static_cast<unsigned char>(asciiLower(y));
                                        });
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    // An empty part counts as contained in any text, so callers that must not match everything
    // check for empty entries first.
    return it != text.end() || part.empty();
}

std::string_view trimBlanks(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

Table designedTable(std::size_t columns, std::size_t records)
{
    // One title row plus `records` blank rows, each `columns` cells wide: designedTable(3, 1) has
    // two rows of three cells.
    return Table(1 + records, TableRow(columns));
}

// A table read from a file always keeps a title row.
void ensureTitleRow(Table& table, std::size_t columns)
{
    if (table.empty())
        table.emplace_back(columns);
}

void setTitles(Table& table, std::span<const int> numbers, std::span<const std::string> texts)
{
    ensureTitleRow(table, numbers.size());
    TableRow& titles = table.front();
    for (std::size_t column = 0; column < numbers.size() && column < titles.size(); ++column) {
        // numbers[column] selects the text for that column: with numbers {4, 2} the first title
        // becomes texts[4]. A number past the end of texts, or a negative one that turns into a
        // huge size, leaves the title unchanged.
        std::size_t number = static_cast<std::size_t>(numbers[column]);
        if (number < texts.size())
            titles[column] = texts[number];
    }
}

// Inserts the mask and subfolder columns before column 3 of every record.
void insertMaskAndSubfolders(Table& table)
{
    for (std::size_t r = 0; r < table.size(); ++r) {
        TableRow& row = table[r];
        if (row.size() < 3)
            row.resize(3);
        bool record = r > 0;
        // Old records get the mask "*.*" and "Y" in the subfolder column; the title row gets empty
        // cells that ApplyColumnTitles can fill.
        row.insert(row.begin() + 3, {record ? "*.*" : "", record ? "Y" : ""});
    }
}

// Reads a table file; Missing leaves the table as it is.
bool loadTable(const std::string& file, Table& table, std::size_t& columnsAsRead,
               std::string* error)
{
    // Reads into a separate table so that a failed read leaves the current one untouched.
    Table read;
    switch (readTableFile(file, read, error)) {
    case TableFileStatus::Missing:
        // A missing file keeps the table the caller passed in and reports that table's column
        // count as the count read.
        columnsAsRead = tableColumnCount(table);
        return true;
    case TableFileStatus::Failed:
        return false;
    case TableFileStatus::Ok:
        break;
    }
    columnsAsRead = tableColumnCount(read);
    table = std::move(read);
    return true;
}

bool loadLines(const std::string& file, std::vector<std::string>& lines, bool& found,
               std::string* error)
{
    std::string content;
    found = false;
    switch (readWholeFile(file, content, error)) {
    case FileReadStatus::Missing:
        return true;
    case FileReadStatus::Failed:
        return false;
    case FileReadStatus::Ok:
        break;
    }
    // lines is cleared only once the file was read, so a missing file keeps whatever the caller
    // put there, such as the default ignore list.
    found = true;
    lines.clear();
    for (std::string_view line : splitLines(content))
        lines.emplace_back(line);
    return true;
}

void sortIgnoreList(std::vector<std::string>& list)
{
    // An empty entry would be contained in every path and exclude everything.
    std::erase_if(list, [](const std::string& entry) { return entry.empty(); });
    // stable_sort keeps entries that differ only in case in file order; duplicates are not
    // removed.
    std::stable_sort(list.begin(), list.end(), lessNoCase);
}

} // namespace

std::vector<std::string> DefaultIgnoreList()
{
    // Already in lessNoCase order, which is why a list not read from file needs no sorting.
    return {".$$$", ".lck", ".lock", ".tmp", "/ntuser.dat", "/recycler/", "/temp/",
            "hiberfil.sys", "pagefile.sys"};
}

JobLists DefaultJobLists()
{
    JobLists lists;
    lists.diskJobs = designedTable(djColumnCount, 1);
    lists.ftpJobs = designedTable(fjColumnCount, 1);
    lists.imFolders = designedTable(ifColumnCount, 1);
    lists.imQueue = designedTable(iqColumnCount, 1);
    lists.schedule = designedTable(scColumnCount, 3);
    lists.ignoreList = DefaultIgnoreList();
    return lists;
}

void EnforceDiskJobLayout(Table& table, std::size_t columnsAsRead)
{
    ensureTitleRow(table, djColumnCount);
    // Five columns as read is taken as the disk-job layout without the mask and subfolder columns,
    // and these are inserted before the count is enforced.
    if (columnsAsRead == 5)
        insertMaskAndSubfolders(table);
    setTableColumnCount(table, djColumnCount);
}

void EnforceFtpJobLayout(Table& table, std::size_t columnsAsRead)
{
    ensureTitleRow(table, fjColumnCount);
    // For FTP jobs that layout has four columns.
    if (columnsAsRead == 4)
        insertMaskAndSubfolders(table);
    setTableColumnCount(table, fjColumnCount);
}

void EnforceLayouts(JobLists& lists)
{
    EnforceDiskJobLayout(lists.diskJobs, tableColumnCount(lists.diskJobs));
    EnforceFtpJobLayout(lists.ftpJobs, tableColumnCount(lists.ftpJobs));
    ensureTitleRow(lists.imFolders, ifColumnCount);
    setTableColumnCount(lists.imFolders, ifColumnCount);
    ensureTitleRow(lists.imQueue, iqColumnCount);
    setTableColumnCount(lists.imQueue, iqColumnCount);
    ensureTitleRow(lists.schedule, scColumnCount);
    setTableColumnCount(lists.schedule, scColumnCount);
}

bool LoadJobLists(const TFenP& names, JobLists& lists, std::string* error)
{
    std::size_t diskColumns = 0;
    std::size_t ftpColumns = 0;
    std::size_t ignored = 0;
    // The && chain stops at the first failed read, so later tables keep what the caller passed in.
    bool ok = loadTable(names.diskJobsFile, lists.diskJobs, diskColumns, error) &&
              loadTable(names.ftpJobsFile, lists.ftpJobs, ftpColumns, error) &&
              loadTable(names.imFoldersFile, lists.imFolders, ignored, error) &&
              loadTable(names.imQueueFile, lists.imQueue, ignored, error) &&
              loadTable(names.scheduleFile, lists.schedule, ignored, error);
    if (ok) {
        bool found = false;
        ok = loadLines(names.ignoreListFile, lists.ignoreList, found, error);
        // Only a list read from file is cleaned and sorted; when the file is missing, the caller's
        // list is kept as it is.
        if (ok && found)
            sortIgnoreList(lists.ignoreList);
        // The notes are read even when no ignore-list file exists, since loadLines resets found.
        ok = ok && loadLines(names.notesFile, lists.notes, found, error);
    }
    // The upgrade looks at the column count as read, before it is enforced.
    EnforceDiskJobLayout(lists.diskJobs, diskColumns);
    EnforceFtpJobLayout(lists.ftpJobs, ftpColumns);
    // Runs even after a failed read, so each table comes out with a title row and its current
    // number of columns.
    EnforceLayouts(lists);
    return ok;
}

bool SaveJobTables(const TFenP& names, const JobLists& lists, std::string* error)
{
    // Stops at the first failed write; files written before it stay replaced.
    return writeTableFile(names.diskJobsFile, lists.diskJobs, TableStyle::QuoteEmpty, error) ==
               TableFileStatus::Ok &&
           writeTableFile(names.ftpJobsFile, lists.ftpJobs, TableStyle::QuoteEmpty, error) ==
               TableFileStatus::Ok &&
           writeTableFile(names.imFoldersFile, lists.imFolders, TableStyle::QuoteEmpty, error) ==
               TableFileStatus::Ok &&
           writeTableFile(names.imQueueFile, lists.imQueue, TableStyle::QuoteEmpty, error) ==
               TableFileStatus::Ok &&
           writeTableFile(names.scheduleFile, lists.schedule, TableStyle::QuoteEmpty, error) ==
               TableFileStatus::Ok;
}

bool SaveIgnoreListAndNotes(const TFenP& names, const JobLists& lists, std::string* error)
{
    return writeFileAtomically(names.ignoreListFile, joinLines(lists.ignoreList), error) &&
           writeFileAtomically(names.notesFile, joinLines(lists.notes), error);
}

bool SaveServiceJobTable(const std::string& file, const Table& table, std::string* error)
{
    // A table with no records writes nothing and counts as success, leaving any existing file as
    // it is.
    if (table.size() < 2)
        return true;
    return writeTableFile(file, table, TableStyle::BareEmpty, error) == TableFileStatus::Ok;
}

void ApplyColumnTitles(JobLists& lists, std::span<const std::string> texts)
{
    setTitles(lists.diskJobs, kDiskJobTitles, texts);
    setTitles(lists.ftpJobs, kFtpJobTitles, texts);
    setTitles(lists.imFolders, kImFolderTitles, texts);
    setTitles(lists.imQueue, kImQueueTitles, texts);
    setTitles(lists.schedule, kScheduleTitles, texts);
}

void TranslateScheduleDays(Table& schedule, std::span<const std::string> texts)
{
    static constexpr std::string_view kEnglish[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    static constexpr std::string_view kDutch[7] = {"Maandag", "Dinsdag",  "Woensdag", "Donderdag",
                                                   "Vrijdag", "Zaterdag", "Zondag"};
    for (std::size_t r = 1; r < schedule.size(); ++r) {
        if (schedule[r].size() <= scDay)
            continue;
        std::string& day = schedule[r][scDay];
        for (std::size_t d = 0; d < 7; ++d) {
            // E.g. "tuesday" or "Dinsdag" in any case becomes texts[kFirstDayText + 1]; an unknown
            // day, or one whose text number lies past texts, stays as it is.
            std::size_t number = static_cast<std::size_t>(kFirstDayText) + d;
            if ((equalsNoCase(day, kEnglish[d]) || equalsNoCase(day, kDutch[d])) &&
                number < texts.size()) {
                day = texts[number];
                break;
            }
        }
    }
}

std::string NewDiskJobName(const Table& diskJobs, std::string_view baseName)
{
    // The candidate character counts as taken when any job name holds it.
    char candidate = '1';
    // Tries characters from '1' upward and stops at the first one that no job name contains,
    // ignoring case: with the names Job1 and Job2 the result is baseName followed by 3.
    for (int code = '1'; code <= 255; ++code) {
        candidate = static_cast<char>(code);
        bool taken = false;
        for (std::size_t r = 1; r < diskJobs.size() && !taken; ++r)
            taken = diskJobs[r].size() > djName &&
                    containsNoCase(diskJobs[r][djName], std::string_view(&candidate, 1));
        if (!taken)
            break;
    }
    return std::string(baseName) + candidate;
}

void AddDiskJob(Table& diskJobs, std::string_view name, std::string_view sourceText,
                std::string_view defaultTarget)
{
    ensureTitleRow(diskJobs, djColumnCount);
    diskJobs.push_back({"N", std::string(name), std::string(sourceText), "*.*", "Y",
                        std::string(defaultTarget), "-"});
}

void AddScheduleLine(Table& schedule)
{
    ensureTitleRow(schedule, scColumnCount);
    schedule.push_back({"N", "", "", "N", "N", "N", "N", "N", "", ""});
}

int IgnoreListInsert(std::vector<std::string>& list, std::string_view text)
{
    std::string entry(trimBlanks(text));
    if (entry.empty())
        return -1;
    // A duplicate that differs only in case is not added again; its index is returned instead.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (equalsNoCase(list[i], entry))
            return static_cast<int>(i);
    // upper_bound needs the list in lessNoCase order, as LoadJobLists and this function keep it:
    // inserting ".lock" into ".lck", ".tmp" puts it at index 1.
    auto place = std::upper_bound(list.begin(), list.end(), entry, lessNoCase);
    place = list.insert(place, entry);
    return static_cast<int>(place - list.begin());
}

std::string IgnoreListDelete(std::vector<std::string>& list, std::size_t index)
{
    // An index past the end removes nothing and returns an empty string.
    if (index >= list.size())
        return {};
    std::string removed = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

bool IsIgnoredPath(std::string_view path, std::span<const std::string> list)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        // The empty test matters because containsNoCase counts an empty entry as found in every
        // path.
        return !entry.empty() && containsNoCase(path, entry);
    });
}

} // namespace ulvex
