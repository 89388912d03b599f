/*
 * Converts a job's FTP file list between FtpFileRecord values and a six-column table with a header
 * row, and loads and saves it through the table file functions. It also keeps the per-run change
 * marking: markChanged picks the records whose scan time is newer than their last save, and
 * commitScanTimes moves the scan time into "Last" once the job succeeded.
 */
#include "backup/ftp_file_list.h"

#include "platform/ascii_case.h"

#include "common/time_stamp.h"
#include "ftp/ftp_client.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace ulvex {
namespace {

constexpr std::size_t kColumns = 6;
const TableRow kHeader = {"Active", "FQFN", "Size", "Last", "Now", "BackupFileName"};

// Text that does not start with a number, or a negative number, gives 0; from_chars stops at the
// first non-digit, so "12abc" reads as 12.
std::int64_t parseSize(std::string_view text)
{
    std::int64_t size = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (ec != std::errc{} || size < 0)
        return 0;
    return size;
}

} // namespace

FtpFileList FtpFileList::Empty(bool withEmptyRecord)
{
    FtpFileList list;
    if (withEmptyRecord)
        list.records.emplace_back();
    return list;
}

Table FtpFileList::toTable() const
{
    Table table;
    table.reserve(records.size() + 1);
    table.push_back(kHeader);
    for (const FtpFileRecord& r : records) {
        // An empty record stays empty in every cell, size included.
        const bool blank = r.fqfn.empty() && r.size == 0 && r.last.empty() && r.now.empty() &&
                           r.backupFileName.empty() && !r.active;
        table.push_back({blank ? "" : (r.active ? "Y" : "N"), r.fqfn, blank ? "" : std::to_string(r.size), r.last,
                         r.now, r.backupFileName});
    }
    return table;
}

FtpFileList FtpFileList::fromTable(const Table& source)
{
    Table table = source;
    // Padding every row to six columns keeps row[5] and the other cells readable even for the
    // short rows of a damaged file; row 0 is skipped as the header.
    setTableColumnCount(table, kColumns);
    FtpFileList list;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const TableRow& row = table[i];
        // The archive name may come from a server: a name that is not one
        // plain path component is refused, so it can never lead a restore
        // outside its folder.
        std::string archive = IsSafeRemoteName(row[5]) ? row[5] : std::string();
        // Only the exact text "Y" makes a record active, so "y" or "yes" read as inactive.
        list.records.push_back({row[0] == "Y", row[1], parseSize(row[2]), row[3], row[4], std::move(archive)});
    }
    return list;
}

TableFileStatus FtpFileList::load(const std::filesystem::path& file, std::string* error)
{
    Table table;
    const TableFileStatus status = readTableFile(file, table, error);
    if (status == TableFileStatus::Ok)
        *this = fromTable(table);
    return status;
}

TableFileStatus FtpFileList::save(const std::filesystem::path& file, TableStyle style, std::string* error) const
{
    return writeTableFile(file, toTable(), style, error);
}

FtpFileRecord* FtpFileList::find(std::string_view fullPath)
{
    for (FtpFileRecord& record : records)
        if (asciiEqualsNoCase(record.fqfn, fullPath))
            return &record;
    return nullptr;
}

const FtpFileRecord* FtpFileList::findByArchive(std::string_view archiveName) const
{
    for (const FtpFileRecord& record : records)
        if (!record.backupFileName.empty() && record.backupFileName == archiveName)
            return &record;
    return nullptr;
}

FtpChangeSummary FtpFileList::markChanged()
{
    // Records are dropped before marking, so the blank record and files the scan did not find
    // never reach the summary.
    std::erase_if(records, [](const FtpFileRecord& r) { return r.now.empty() || r.fqfn.empty(); });
    FtpChangeSummary summary;
    for (FtpFileRecord& record : records) {
        // Every remaining record is set anew, so a record that was active in an earlier run turns
        // inactive when its two times match.
        record.active = record.now > record.last;
        if (record.active) {
            ++summary.files;
            // Sizes come from a file that may be damaged: a total that does
            // not fit stops at the largest value.
            if (__builtin_add_overflow(summary.bytes, record.size, &summary.bytes))
                summary.bytes = std::numeric_limits<std::int64_t>::max();
        }
    }
    return summary;
}

void FtpFileList::commitScanTimes()
{
    for (FtpFileRecord& record : records) {
        record.last = record.now;
        record.now.clear();
    }
}

std::string FtpListTimeText(const std::tm& localTime) { return FormatLocalTime(localTime, "%Y-%m-%d %H:%M"); }

} // namespace ulvex
