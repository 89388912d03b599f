/*
 * Saves each given file as its own archive, a version, in a target folder, records it in that
 * folder's catalogue, removes versions older than the removal limit and writes the catalogue back.
 * saveVersion keeps an archive only when the engine succeeded and skipped nothing. When the
 * catalogue cannot be written, the pass deletes its new archives and reports every file as failed.
 */
#include "backup/immediate_pass.h"

#include "platform/join_path.h"
#include "platform/text_pieces.h"

#include <filesystem>
#include <system_error>

namespace ulvex {

namespace {

void removeQuietly(const std::string& file)
{
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

bool saveVersion(TBackupFile& engine, const std::string& path, const std::string& archive)
{
    // The skipped list is cleared first so that only this archive's skips count. An exception from
    // the engine counts as a failure, and the partial archive is deleted.
    engine.SkippedList.clear();
    bool ok = false;
    try {
        ok = engine.Backup({path}, archive);
    } catch (...) {
        ok = false;
    }
    if (ok && engine.SkippedList.empty())
        return true;
    removeQuietly(archive);
    return false;
}

} // namespace

void SetUpVersionEngine(TBackupFile& engine, std::int64_t volumeSize)
{
    engine.setBackupMode(bmAll);
    engine.BackupTitle = "UlvexBackup";
    engine.CompressionLevel = clFastest;
    engine.MaxSize = volumeSize;
    engine.RestoreFullPath = true;
    engine.RestoreMode = rmAll;
    engine.SaveFileID = true;
    engine.SetArchiveFlag = false;
    engine.ExcludeList.clear();
    // Every event hook is cleared so that no callback left from an earlier use fires during a
    // version save.
    engine.OnProgress = nullptr;
    engine.OnCounter = nullptr;
    engine.OnNeedDisk = nullptr;
    engine.OnError = nullptr;
    engine.OnRestoreFile = nullptr;
    engine.OnFileRestored = nullptr;
}

ImmediatePassResult RunImmediatePass(TBackupFile& engine, std::span<const std::string> paths,
                                     const ImmediatePassOptions& options)
{
    ImmediatePassResult result;
    const std::string target(trimView(options.target, kBlanksAndTabs));
    // A blank or whitespace-only target returns at once, with nothing saved or failed.
    if (target.empty())
        return result;
    SetUpVersionEngine(engine, options.volumeSize);
    Table catalogue = ReadCatalogue(target, options.header);
    std::vector<std::string> made;
    for (const std::string& path : paths) {
        if (options.beforeEach)
            options.beforeEach();
        // The clock is read for each file, so each stamp reflects when that file's own save
        // started.
        const std::string stamp = VersionTimeStamp(options.clock());
        const std::string name = NewVersionArchiveName(target, stamp, path);
        const std::string archive = JoinPath(target, name);
        if (!saveVersion(engine, path, archive)) {
            result.failed.push_back(path);
            continue;
        }
        AddCatalogueRecord(catalogue, path, stamp, name);
        made.push_back(archive);
        result.saved.push_back(path);
    }
    result.removedVersions = RemoveOldVersions(
        target, catalogue, VersionRemovalLimit(options.clock(), options.removeMinutes), options.beforeEach);
    if (WriteCatalogue(target, catalogue, options.style))
        return result;
    // Versions the catalogue does not name could never be restored nor
    // removed: they go, and their files stay queued for the next pass.
    for (const std::string& archive : made)
        removeQuietly(archive);
    result.catalogueWritten = false;
    result.failed.insert(result.failed.end(), result.saved.begin(), result.saved.end());
    result.saved.clear();
    return result;
}

} // namespace ulvex
