/*
 * Keeps the immediate-backup queue as rows of a shared Table whose row 0 is a title row, so record
 * rows start at 1 and find() can use 0 for "not queued". File events go through changed, deleted
 * and renamed, which all filter first with IsConsideredChange. A pass calls clean() to get the
 * paths to save and removePaths() once they are saved. KeptChanges buffers events under a mutex
 * while a pass holds the queue, and take() hands them back in arrival order.
 */
#include "backup/immediate_queue.h"

#include "common/job_lists.h"
#include "common/time_stamp.h"
#include "platform/ascii_case.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ulvex {

namespace {

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool isFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Pads a short record to the full column count before handing out its path cell, so clean() can
// write into rows that were read with fewer cells.
std::string& pathCell(TableRow& row)
{
    if (row.size() < iqColumnCount)
        row.resize(iqColumnCount);
    return row[iqPath];
}

} // namespace

bool IsConsideredChange(const std::string& path, std::span<const std::string> ignoreList)
{
    return !isFolder(path) && !IsIgnoredPath(path, ignoreList);
}

std::string CleanQueuedPath(std::string_view path)
{
    std::string cleaned(trimView(path, kBlanksAndTabs));
    if (!cleaned.empty() && (cleaned.back() == '?' || cleaned.back() == '<'))
        cleaned.pop_back();
    return cleaned;
}

ImmediateQueue::ImmediateQueue(Table& table) : table_(table)
{
    // An empty table gets an empty title row first, so size() can subtract one and record rows
    // start at 1.
    if (table_.empty())
        table_.push_back(TableRow(iqColumnCount));
}

std::size_t ImmediateQueue::size() const
{
    return table_.size() - 1;
}

std::size_t ImmediateQueue::find(std::string_view path) const
{
    for (std::size_t row = 1; row < table_.size(); ++row) {
        const TableRow& record = table_[row];
        if (record.size() > iqPath && asciiEqualsNoCase(record[iqPath], path))
            return row;
    }
    return 0;
}

bool ImmediateQueue::changed(const std::string& path, const std::tm& now,
                             std::span<const std::string> ignoreList)
{
    if (!IsConsideredChange(path, ignoreList))
        return false;
    // A nonzero row means the path is already queued. A count cell that is missing or not a number
    // restarts from 0, so "abc" becomes "1".
    if (const std::size_t row = find(path)) {
        TableRow& record = table_[row];
        record.resize(std::max(record.size(), std::size_t{iqColumnCount}));
        int count = 0;
        try {
            count = std::stoi(record[iqChanges]);
        } catch (...) {
            count = 0;
        }
        record[iqChanges] = std::to_string(count + 1);
        return true;
    }
    // A path that is not yet queued is added only when it names an existing regular file.
    if (!isFile(path))
        return false;
    table_.push_back({FormatLocalTime(now, "%H:%M:%S"), "1", path});
    return true;
}

bool ImmediateQueue::deleted(const std::string& path, std::span<const std::string> ignoreList)
{
    if (!IsConsideredChange(path, ignoreList))
        return false;
    return removeRow(find(path));
}

bool ImmediateQueue::renamed(const std::string& from, const std::string& to, const std::tm& now,
                             std::span<const std::string> ignoreList)
{
    // Both steps always run, so moving a queued file also queues its new name; the result is true
    // when either step changed the queue.
    const bool gone = deleted(from, ignoreList);
    const bool added = changed(to, now, ignoreList);
    return gone || added;
}

std::vector<std::string> ImmediateQueue::clean()
{
    std::vector<std::string> paths;
    // The row index advances only when the record stays, because erasing moves the next record
    // into the same index.
    for (std::size_t row = 1; row < table_.size();) {
        std::string& cell = pathCell(table_[row]);
        cell = CleanQueuedPath(cell);
        if (cell.empty() || !isFile(cell)) {
            table_.erase(table_.begin() + static_cast<std::ptrdiff_t>(row));
            continue;
        }
        paths.push_back(cell);
        ++row;
    }
    return paths;
}

void ImmediateQueue::removePaths(std::span<const std::string> paths)
{
    for (const std::string& path : paths)
        removeRow(find(path));
}

bool ImmediateQueue::removeRow(std::size_t row)
{
    // Row 0 is the title row and is never removed; this also lets removePaths pass on paths that
    // find() did not locate.
    if (row == 0 || row >= table_.size())
        return false;
    table_.erase(table_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

void KeptChanges::keep(bool added, std::string path)
{
    const std::lock_guard lock(mutex_);
    changes_.push_back({added, std::move(path)});
}

std::vector<KeptChanges::Change> KeptChanges::take()
{
    std::vector<Change> changes;
    // Swapping under the lock takes the stored changes and empties the store in one step, so a
    // keep() from another thread lands either in this batch or in the next.
    const std::lock_guard lock(mutex_);
    changes.swap(changes_);
    return changes;
}

} // namespace ulvex
