// Restore: writing an archive's files back.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/entry_read_ahead.h"
#include "engine/inflate_pipeline.h"
#include "engine/destination_tree.h"
#include "engine/restore_target.h"
#include "engine/buffered_file_writer.h"
#include "platform/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace ulvex {

namespace {

std::string folderPart(const std::string& path)
{
    // Keeps everything up to and including the last slash, so "a/b/c.txt" gives "a/b/" and a bare
    // name gives an empty string.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// ---- Restore --------------------------------------------------------------------

bool TBackupFile::Restore(const std::string& ArchiveName, const std::string& DestFolder)
{
    beginRun();
    filesDone_ = 0;
    restoreTally_ = {};
    currentEntryName_.clear();
    // A named archive that does not exist returns false at once, without going through
    // finishReadingRun.
    if (ArchiveName != StreamName && !fileExists(ArchiveName))
        return false;
    std::string title;
    if (!openArchiveForReading(ArchiveName) || !readHeader(title)) {
        fail(beCannotReadArchive, ArchiveName);
    } else {
        bytesDone_ = 0;
        // The pipeline and read-ahead are built for each run and share continue_, so cancelling
        // stops their workers as well; finishReadingRun releases them.
        inflatePipeline_ = std::make_unique<InflatePipeline>(workerThreads(), continue_);
        entryReadAhead_ = std::make_unique<EntryReadAhead>(workerThreads(), continue_);
        restoreEntries(ArchiveName, DestFolder);
    }
    return finishReadingRun();
}

void TBackupFile::restoreEntries(const std::string& archiveName, const std::string& destFolder)
{
    // The destination tree exists only when a destination folder is given.
    std::optional<DestinationTree> destination;
    if (!destFolder.empty())
        destination.emplace(destFolder);
    // OwnArchive identifies the archive file so it cannot be overwritten by one of its own
    // entries. A stream archive gives it an empty name.
    const OwnArchive ownArchive(archiveName == StreamName ? std::string() : archiveName);
    // Both pointers refer to locals of this call and are cleared before it returns.
    destination_ = destination ? &*destination : nullptr;
    ownArchive_ = &ownArchive;
    restoreEntriesOf(archiveName, destFolder);
    destination_ = nullptr;
    ownArchive_ = nullptr;
}

void TBackupFile::restoreEntriesOf(const std::string& archiveName, const std::string& destFolder)
{
    // entry lives across loop passes, so a Continuation record can finish the entry begun in the
    // previous volume.
    RestoreEntry entry;
    std::string name;
    while (continue_.load()) {
        // Entries already buffered by the read-ahead come first. When run reports true, the loop
        // starts over without reading a name here.
        if (restoreReadAheadEntries(archiveName, destFolder, entry))
            continue;
        switch (nextEntry(name)) {
        case EntryStep::End:
            return;
        case EntryStep::Continuation:
            continueAcrossVolume(entry);
            break;
        case EntryStep::Entry:
            restoreEntry(name, archiveName, destFolder, entry);
            break;
        }
    }
}

void TBackupFile::restoreEntry(const std::string& name, const std::string& archiveName,
                               const std::string& destFolder, RestoreEntry& entry)
{
    // Each entry name is followed by the entry's int32 DOS date and then its data section.
    if (!source_->readInt32(entry.fileDate)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return;
    }
    restoreDatedEntry(name, archiveName, destFolder, entry);
}

bool TBackupFile::restoreReadAheadEntries(const std::string& archiveName, const std::string& destFolder,
                                          RestoreEntry& entry)
{
    return entryReadAhead_->run(*source_, [&](const ReadAheadEntry& readAhead, const EntryBatch& batch) {
        // While these are set, extraction and passOverSection use the chunks already read ahead
        // instead of the source.
        readAheadEntry_ = &readAhead;
        readAheadBatch_ = &batch;
        entry.fileDate = readAhead.fileDate;
        restoreDatedEntry(readAhead.name, archiveName, destFolder, entry);
        readAheadEntry_ = nullptr;
        readAheadBatch_ = nullptr;
    });
}

void TBackupFile::restoreDatedEntry(const std::string& name, const std::string& archiveName,
                                    const std::string& destFolder, RestoreEntry& entry)
{
    // Decisions are made in order: restore mode, file-list entry, unsafe name, handler, target
    // check, folder creation. Whatever the outcome, the data section is consumed at the end.
    entry.started = true;
    currentEntryName_ = name;
    const std::string planned = restoreTargetPath(name, destFolder, RestoreFullPath);
    std::string target = planned;
    currentFile_ = target;
    TargetStatus status = lookUpTarget(name, planned);
    // targetDate is -1 when nothing exists at the target, and only a regular file counts as an
    // existing target.
    const DosDateTime targetDate = status.present ? toDosDateTime(status.info.st_mtim.tv_sec) : -1;
    const bool targetExists = status.present && S_ISREG(status.info.st_mode);
    const bool modeAllows = restoreModeAllows(RestoreMode, targetExists, targetDate, entry.fileDate);
    bool doRestore = modeAllows;
    // The stored file list is never restored as a file, but its section is still passed over.
    if (name == archive::FileListName) {
        doRestore = false;
    } else if (!destFolder.empty() && escapesDestination(name, RestoreFullPath)) {
        doRestore = false;
        ++restoreTally_.skippedUnsafe;
        SkippedList.push_back("Unsafe name not restored: " + name);
    } else {
        if (OnRestoreFile) {
            OnRestoreFile(*this, target, entry.fileDate, doRestore);
            currentFile_ = target;
        }
        if (!doRestore)
            ++(modeAllows ? restoreTally_.skippedByHandler : restoreTally_.skippedByMode);
    }
    // The handler moved the target, so the status looked up for the planned path no longer
    // applies.
    if (doRestore && target != planned)
        status = targetStatusOf(target);
    if (doRestore && !targetAllowed(name, archiveName, target, status)) {
        doRestore = false;
        ++restoreTally_.skippedUnsafe;
    }
    // Only an unchanged target below a destination is opened through the DestinationTree by its
    // relative path; every other target is opened by its full path.
    const bool belowDestination = !destFolder.empty() && target == planned;
    entry.destFolder = belowDestination ? destFolder : std::string();
    entry.relative = belowDestination ? restoreRelativePath(name, RestoreFullPath) : std::string();
    entry.target = target;
    // Below a destination the folders are made while the file is opened.
    entry.doRestore = doRestore && (belowDestination || createTargetFolder(target));
    if (entry.doRestore) {
        // filesDone_ counts only entries that were written completely.
        if (extractToTarget(entry, false))
            ++filesDone_;
    } else {
        // A skipped entry must still consume its section, so that the next name is read from the
        // right place.
        passOverSection();
    }
}

TargetStatus TBackupFile::lookUpTarget(const std::string& name, const std::string& target)
{
    // Names that stay inside the destination are looked up through the tree first; anything else,
    // or a miss, falls back to targetStatusOf.
    if (destination_ && !escapesDestination(name, RestoreFullPath)) {
        if (auto status = destination_->lookUp(restoreRelativePath(name, RestoreFullPath)))
            return *status;
    }
    return targetStatusOf(target);
}

bool TBackupFile::targetAllowed(const std::string& name, const std::string& archiveName, const std::string& target,
                                const TargetStatus& status)
{
    // A non-empty reason is used as a prefix for the entry name in SkippedList.
    if (const std::string reason = unrestorableTargetReason(target); !reason.empty()) {
        SkippedList.push_back(reason + name);
        return false;
    }
    // For a stream archive there is no file to protect, so the own-archive check is skipped.
    if (archiveName != StreamName && ownArchive_->isTarget(target, status)) {
        SkippedList.push_back("Archive not overwritten by its own file: " + target);
        return false;
    }
    return true;
}

bool TBackupFile::createTargetFolder(const std::string& target)
{
    const std::string folder = folderPart(target);
    std::string reason;
    // A target without a folder part needs no folder created.
    if (folder.empty() || createFolders(folder, &reason))
        return true;
    reportFolderNotCreated(folder, reason, target);
    return false;
}

void TBackupFile::reportFolderNotCreated(const std::string& folder, const std::string& reason,
                                         const std::string& target)
{
    ++restoreTally_.failed;
    SkippedList.push_back("Cannot create folder: " + folder + " (" + reason + "), " + target + " not restored");
    failOneFile(beCannotReadFile, target);
}

// Every failure path here passes over the section itself and clears doRestore, so the caller only
// has to return.
bool TBackupFile::openRestoreTarget(RestoreEntry& entry, bool append, BufferedFileWriter& file)
{
    std::string reason;
    if (entry.destFolder.empty()) {
        if (file.open(entry.target, append))
            return true;
        // errno is read right after the failed open, before anything else can change it.
        reason = std::strerror(errno);
    } else {
        const DestinationFile opened = destination_->open(entry.relative, append);
        if (opened.fd >= 0) {
            file.attach(opened.fd);
            return true;
        }
        // A refusal from a link in the path is counted as unsafe rather than as failed.
        if (opened.folderRefused) {
            ++restoreTally_.skippedUnsafe;
            SkippedList.push_back("Not restored through a link in its path: " + entry.target + " (" + opened.why +
                                  ")");
            entry.doRestore = false;
            passOverSection();
            return false;
        }
        if (!opened.failedFolder.empty()) {
            reportFolderNotCreated(opened.failedFolder, opened.why, entry.target);
            entry.doRestore = false;
            passOverSection();
            return false;
        }
        reason = opened.why;
    }
    // Something stands in the way (a folder of that name, no permission):
    // this file is reported and passed over, and the run goes on.
    ++restoreTally_.failed;
    SkippedList.push_back("Cannot write file: " + entry.target + " (" + reason + ")");
    failOneFile(beCannotReadFile, entry.target);
    entry.doRestore = false;
    passOverSection();
    return false;
}

void TBackupFile::continueAcrossVolume(RestoreEntry& entry)
{
    // The continuation is appended to the same target only when that entry was being restored.
    // Otherwise, including when no entry has started yet, its data is skipped.
    if (entry.started && entry.doRestore) {
        currentFile_ = entry.target;
        extractToTarget(entry, true);
    } else {
        passOverSection();
    }
}

void TBackupFile::passOverSection()
{
    // The read-ahead has already consumed this entry's data from the archive.
    if (readAheadEntry_)
        return; // already taken from the archive
    if (readSectionMarker(beInvalidArchive))
        readDataSection(SectionTarget::Skip, nullptr, nullptr);
}

bool TBackupFile::extractToTarget(RestoreEntry& entry, bool append)
{
    // The writer buffers through the shared blockBuffer_.
    BufferedFileWriter target(blockBuffer_);
    if (!openRestoreTarget(entry, append, target))
        return false;
    bool ok = readAheadEntry_ ? writeReadAheadData(target)
                              : readSectionMarker(beCannotReadFile) &&
                                    readDataSection(SectionTarget::File, &target, nullptr);
    // The data is flushed before OnFileRestored and before the date is set. Setting the date after
    // the last write keeps that write from changing the modification time.
    if (ok && !target.flush()) {
        fail(beCannotReadFile, entry.target);
        ok = false;
    }
    if (ok) {
        if (OnFileRestored) {
            OnFileRestored(*this, entry.target, target.descriptor());
            currentFile_ = entry.target;
        }
        if (target.descriptor() >= 0)
            setFileDosDateTime(target.descriptor(), entry.fileDate);
    }
    // Close is always attempted, but a close failure is reported only when nothing failed before
    // it.
    if (!target.close() && ok) {
        fail(beCannotReadFile, entry.target);
        ok = false;
    }
    // A failure to open was already counted in openRestoreTarget, which returned earlier.
    if (!ok)
        ++restoreTally_.failed;
    return ok;
}

bool TBackupFile::writeReadAheadData(BufferedFileWriter& file)
{
    // An entry's chunks form a contiguous range of the batch starting at firstChunk. Each chunk
    // goes through takeChunkData exactly as chunks read directly do, and cancellation is checked
    // between chunks.
    const std::size_t end = readAheadEntry_->firstChunk + readAheadEntry_->chunkCount;
    for (std::size_t i = readAheadEntry_->firstChunk; i < end; ++i) {
        if (!continue_.load())
            return false;
        const ReadAheadChunk& chunk = readAheadBatch_->chunks[i];
        if (!takeChunkData(SectionTarget::File, &file, nullptr, readAheadBatch_->data(i), chunk.inflated,
                           chunk.archiveOffset))
            return false;
    }
    return true;
}

} // namespace ulvex
