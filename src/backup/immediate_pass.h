#pragma once

// One pass of the immediate backup, as both programs run it: every queued
// file is saved as a version archive of its own in the immediate target
// folder and recorded in the catalogue "filelist.lst"; versions older than
// the set minutes are removed; the catalogue is written back.

#include "backup/version_archive.h"
#include "common/table.h"
#include "engine/backup_file.h"
#include "platform/process.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ulvex {

struct ImmediatePassOptions {
    std::string target;                       // the immediate target folder; empty: no pass
    int removeMinutes = 1440;                 // versions older than this are removed
    CatalogueHeader header = CatalogueHeader::Desktop; // header row of a new catalogue
    TableStyle style = TableStyle::QuoteEmpty; // how the catalogue's empty cells are written
    std::int64_t volumeSize = 0;              // MaxSize of a version archive (0: one file)
    std::function<std::tm()> clock;           // local time now
    PendingWork beforeEach;                   // runs before each file and each catalogue record
};

struct ImmediatePassResult {
    std::vector<std::string> saved;   // the paths saved (and recorded) by the pass
    std::vector<std::string> failed;  // the paths that could not be saved; they stay queued
    int removedVersions = 0;
    bool catalogueWritten = true;
};

// Sets the engine up for version archives: title "UlvexBackup", fastest
// compression, the given volume size, full paths on restore, no archive
// flags, no events.
void SetUpVersionEngine(TBackupFile& engine, std::int64_t volumeSize);

// Saves each of `paths` (cleaned queue paths, in queue order). A file that
// cannot be read or a backup that fails leaves no archive behind. When the
// catalogue cannot be written, the versions of this pass are deleted again
// and every path counts as failed, so nothing is saved that the catalogue
// does not name.
ImmediatePassResult RunImmediatePass(TBackupFile& engine, std::span<const std::string> paths,
                                     const ImmediatePassOptions& options);

} // namespace ulvex
