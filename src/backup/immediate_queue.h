#pragma once

// The queue of the immediate backup: one record per changed file in the
// table of "IBFiles.csv" (row 0 holds the titles; a record holds the time the
// change was first seen "hh:nn:ss", the number of changes seen and the full
// path), and the rules by which change events reach it.

#include "common/table.h"

#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// A change of `path` counts when the path is no existing folder and no entry
// of the ignore list occurs in it (without regard to case).
bool IsConsideredChange(const std::string& path, std::span<const std::string> ignoreList);

// A queued path as a pass takes it: trimmed, one trailing "?" or "<" dropped.
std::string CleanQueuedPath(std::string_view path);

// The queue records of one table. Paths are compared whole, without regard
// to case.
class ImmediateQueue {
public:
    explicit ImmediateQueue(Table& table);

    // Number of records (the title row not counted).
    std::size_t size() const;
    // Table row of the record of `path`; 0 when it is not queued.
    std::size_t find(std::string_view path) const;

    // A file was created or modified: a queued path counts one more change;
    // otherwise an existing file is appended with `now` and count 1.
    // True when the queue changed.
    bool changed(const std::string& path, const std::tm& now, std::span<const std::string> ignoreList);
    // A file was deleted: its record goes.
    bool deleted(const std::string& path, std::span<const std::string> ignoreList);
    // A file got a new name: the old path's record goes, the new path is
    // handled as a change.
    bool renamed(const std::string& from, const std::string& to, const std::tm& now,
                 std::span<const std::string> ignoreList);

    // Cleans every path (CleanQueuedPath) and removes the records whose path
    // is empty or names no existing file. Returns the paths that remain, in
    // queue order.
    std::vector<std::string> clean();
    // Removes the records of the given paths (after a pass saved them).
    void removePaths(std::span<const std::string> paths);
    // Removes record `row` (table row, from 1).
    bool removeRow(std::size_t row);

private:
    Table& table_;
};

// Changes that came while the queue was in use by a pass, kept in their
// order until the pass ends. Safe to use from any thread.
class KeptChanges {
public:
    struct Change {
        bool added;        // created, modified or renamed to; false: deleted or renamed from
        std::string path;
    };

    void keep(bool added, std::string path);
    // The kept changes, oldest first; the store is empty afterwards.
    std::vector<Change> take();

private:
    std::mutex mutex_;
    std::vector<Change> changes_;
};

} // namespace ulvex
