// Restore: writing an archive's files back.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/inflate_pipeline.h"
#include "engine/restore_target.h"
#include "engine/buffered_file_writer.h"
#include "platform/file_attributes.h"

namespace ulvex {

namespace {

std::string folderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// ---- Restore --------------------------------------------------------------------

bool TBackupFile::Restore(const std::string& ArchiveName, const std::string& DestFolder)
{
    beginRun();
    filesDone_ = 0;
    if (ArchiveName != StreamName && !fileExists(ArchiveName))
        return false;
    std::string title;
    if (!openArchiveForReading(ArchiveName) || !readHeader(title)) {
        fail(beCannotReadArchive, ArchiveName);
    } else {
        bytesDone_ = 0;
        inflatePipeline_ = std::make_unique<InflatePipeline>(workerThreads(), continue_);
        restoreEntries(DestFolder);
    }
    return finishReadingRun();
}

void TBackupFile::restoreEntries(const std::string& destFolder)
{
    RestoreEntry entry;
    std::string name;
    while (continue_.load()) {
        switch (nextEntry(name)) {
        case EntryStep::End:
            return;
        case EntryStep::Continuation:
            continueAcrossVolume(entry);
            break;
        case EntryStep::Entry:
            restoreEntry(name, destFolder, entry);
            break;
        }
    }
}

void TBackupFile::restoreEntry(const std::string& name, const std::string& destFolder, RestoreEntry& entry)
{
    if (!source_->readInt32(entry.fileDate)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return;
    }
    entry.started = true;
    std::string target = restoreTargetPath(name, destFolder, RestoreFullPath);
    currentFile_ = target;
    const DosDateTime targetDate = fileDosDateTime(target);
    bool doRestore = restoreModeAllows(RestoreMode, fileExists(target), targetDate, entry.fileDate);
    if (name == archive::FileListName) {
        doRestore = false;
    } else if (!destFolder.empty() && escapesDestination(name, RestoreFullPath)) {
        doRestore = false;
        SkippedList.push_back("Unsafe name not restored: " + name);
    } else if (OnRestoreFile) {
        OnRestoreFile(*this, target, entry.fileDate, doRestore);
        currentFile_ = target;
    }
    if (doRestore) {
        const std::string folder = folderPart(target);
        doRestore = folder.empty() || createFolders(folder);
    }
    entry.doRestore = doRestore;
    entry.target = target;
    if (doRestore) {
        if (extractToTarget(entry, false))
            ++filesDone_;
    } else {
        passOverSection();
    }
}

void TBackupFile::continueAcrossVolume(RestoreEntry& entry)
{
    if (entry.started && entry.doRestore) {
        currentFile_ = entry.target;
        extractToTarget(entry, true);
    } else {
        passOverSection();
    }
}

void TBackupFile::passOverSection()
{
    if (readSectionMarker(beInvalidArchive))
        readDataSection(SectionTarget::Skip, nullptr, nullptr);
}

bool TBackupFile::extractToTarget(RestoreEntry& entry, bool append)
{
    BufferedFileWriter target(blockBuffer_);
    if (!target.open(entry.target, append)) {
        fail(beCannotReadFile, entry.target);
        return false;
    }
    bool ok = readSectionMarker(beCannotReadFile) && readDataSection(SectionTarget::File, &target, nullptr);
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
    if (!target.close() && errorCode_ == 0) {
        fail(beCannotReadFile, entry.target);
        ok = false;
    }
    return ok;
}

} // namespace ulvex
