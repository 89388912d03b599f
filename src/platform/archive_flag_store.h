#pragma once

#include "platform/archive_file_state.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ulvex {

// The archive attribute of Linux files, kept in an SQLite database
// (archiveflags.db in the data folder). A row per absolute path records the
// device, inode, size, mtime and ctime (ns) seen when the attribute was
// cleared; the attribute is set when the file has no row or any of these
// differs from the file now. Both programs share the database.
//
// Changes of one run are grouped by beginRun() and commitRun() (or
// rollbackRun()) into one transaction; the lookups of a folder scan by
// beginReading() and endReading() into one read transaction. The database
// keeps a write-ahead log, so a long scan in one program does not hold up
// the other program's commit, and a commit does not wait for the disk more
// than once.
class ArchiveFlagStore {
public:
    // Opens or creates the database at `dbPath`; nothing on failure, with the
    // reason in `error` when given.
    static std::unique_ptr<ArchiveFlagStore> open(const std::string& dbPath, std::string* error = nullptr);

    ~ArchiveFlagStore();
    ArchiveFlagStore(const ArchiveFlagStore&) = delete;
    ArchiveFlagStore& operator=(const ArchiveFlagStore&) = delete;

    // True when the file at `path` changed since its attribute was last
    // cleared (or never was). A file that cannot be examined counts as set.
    bool isArchiveSet(const std::string& path);
    // The same for a file whose state the caller has just read (a folder
    // scan that stat'ed the entry), without examining it again.
    bool isArchiveSet(const std::string& path, const ArchiveFileState& now);

    // Records the file's present state; false when the file cannot be
    // examined or the row cannot be written.
    bool clearArchiveFlag(const std::string& path);
    // Records a state taken earlier (when a backup opened the file), so that
    // a change made while the file was being read still counts as a change.
    bool clearArchiveFlag(const std::string& path, const ArchiveFileState& state);

    // Forgets the file's row, so its attribute is set again.
    bool setArchiveFlag(const std::string& path);

    // A read transaction for many isArchiveSet() calls; false (and nothing
    // to end) when one could not be begun or a transaction is already open.
    bool beginReading();
    void endReading();

    bool beginRun();
    bool commitRun();
    void rollbackRun();
    bool inRun() const { return inRun_; }

private:
    ArchiveFlagStore() = default;
    bool prepare(const char* sql, sqlite3_stmt** stmt);
    bool exec(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    bool inRun_ = false;
    bool reading_ = false;
};

} // namespace ulvex
