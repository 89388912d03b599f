#include "platform/archive_flag_store.h"

#include <sqlite3.h>

#include <cstdint>

namespace ulvex {

namespace {

// Resets a statement however its last use ended.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

} // namespace

std::unique_ptr<ArchiveFlagStore> ArchiveFlagStore::open(const std::string& dbPath, std::string* error)
{
    std::unique_ptr<ArchiveFlagStore> store(new ArchiveFlagStore());
    const int rc = sqlite3_open_v2(dbPath.c_str(), &store->db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc);
        return nullptr;
    }
    sqlite3_busy_timeout(store->db_, 10000);
    // Write-ahead log: readers and the writer do not block each other, and
    // with synchronous=NORMAL a commit is not flushed to the disk on its own
    // (a crash may lose the last run's rows: their files are saved again).
    // Where the log cannot be had (a file system without shared memory) the
    // store keeps its rollback journal.
    store->exec("PRAGMA journal_mode=WAL");
    store->exec("PRAGMA synchronous=NORMAL");
    const bool ok = store->exec("CREATE TABLE IF NOT EXISTS archive_flags ("
                                " path TEXT PRIMARY KEY,"
                                " device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                                " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
                                " ctime_ns INTEGER NOT NULL)") &&
                    store->prepare("SELECT device, inode, size, mtime_ns, ctime_ns"
                                   " FROM archive_flags WHERE path = ?1",
                                   &store->select_) &&
                    store->prepare("INSERT OR REPLACE INTO archive_flags"
                                   " (path, device, inode, size, mtime_ns, ctime_ns)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                   &store->upsert_) &&
                    store->prepare("DELETE FROM archive_flags WHERE path = ?1", &store->remove_);
    if (!ok) {
        if (error)
            *error = sqlite3_errmsg(store->db_);
        return nullptr;
    }
    return store;
}

ArchiveFlagStore::~ArchiveFlagStore()
{
    if (inRun_)
        rollbackRun();
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_close(db_);
}

bool ArchiveFlagStore::prepare(const char* sql, sqlite3_stmt** stmt)
{
    return sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) == SQLITE_OK;
}

bool ArchiveFlagStore::exec(const char* sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ArchiveFlagStore::isArchiveSet(const std::string& path)
{
    const auto now = archiveFileState(path);
    return !now || isArchiveSet(path, *now);
}

bool ArchiveFlagStore::isArchiveSet(const std::string& path, const ArchiveFileState& now)
{
    StatementReset reset{select_};
    // The path outlives the step; the reset clears the binding.
    sqlite3_bind_text(select_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && reading_) {
        // The read transaction failed (busy, say): the scan goes on with
        // lookups of their own rather than finding every file changed.
        sqlite3_reset(select_);
        endReading();
        rc = sqlite3_step(select_);
    }
    if (rc != SQLITE_ROW)
        return true;
    return sqlite3_column_int64(select_, 0) != now.device || sqlite3_column_int64(select_, 1) != now.inode ||
           sqlite3_column_int64(select_, 2) != now.size || sqlite3_column_int64(select_, 3) != now.mtimeNs ||
           sqlite3_column_int64(select_, 4) != now.ctimeNs;
}

bool ArchiveFlagStore::clearArchiveFlag(const std::string& path)
{
    const auto now = archiveFileState(path);
    return now && clearArchiveFlag(path, *now);
}

bool ArchiveFlagStore::clearArchiveFlag(const std::string& path, const ArchiveFileState& now)
{
    StatementReset reset{upsert_};
    sqlite3_bind_text(upsert_, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 2, now.device);
    sqlite3_bind_int64(upsert_, 3, now.inode);
    sqlite3_bind_int64(upsert_, 4, now.size);
    sqlite3_bind_int64(upsert_, 5, now.mtimeNs);
    sqlite3_bind_int64(upsert_, 6, now.ctimeNs);
    return sqlite3_step(upsert_) == SQLITE_DONE;
}

bool ArchiveFlagStore::setArchiveFlag(const std::string& path)
{
    StatementReset reset{remove_};
    sqlite3_bind_text(remove_, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    return sqlite3_step(remove_) == SQLITE_DONE;
}

bool ArchiveFlagStore::beginReading()
{
    if (reading_ || inRun_ || sqlite3_get_autocommit(db_) == 0)
        return false;
    // BEGIN alone takes no lock; the first lookup starts the read.
    reading_ = exec("BEGIN DEFERRED");
    return reading_;
}

void ArchiveFlagStore::endReading()
{
    if (!reading_)
        return;
    reading_ = false;
    if (sqlite3_get_autocommit(db_) == 0 && !exec("COMMIT"))
        exec("ROLLBACK");
}

bool ArchiveFlagStore::beginRun()
{
    if (inRun_)
        return true;
    inRun_ = exec("BEGIN IMMEDIATE");
    return inRun_;
}

bool ArchiveFlagStore::commitRun()
{
    if (!inRun_)
        return true;
    if (!exec("COMMIT"))
        return false;
    inRun_ = false;
    return true;
}

void ArchiveFlagStore::rollbackRun()
{
    if (!inRun_)
        return;
    exec("ROLLBACK");
    inRun_ = false;
}

} // namespace ulvex
