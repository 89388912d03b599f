// Reading archives: Restore, ReadArchiveInfo and TestArchive.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/restore_target.h"
#include "engine/target_writer.h"
#include "platform/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ulvex {

namespace {

// Keeps everything up to and including the last slash: "a/b/c.txt" gives "a/b/", and a bare name
// gives "".
std::string folderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Same line splitting as storedListLines: CR, LF or CRLF each end a line, and a final break adds
// no empty line; no bound is placed on line length or count here.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

// ---- Opening, positions, faults ----------------------------------------------

bool TBackupFile::openArchiveForReading(const std::string& archiveName)
{
    // volumePath_ names the volume in error messages and is the base from which later volume names
    // are derived.
    volumePath_ = archiveName;
    // StreamName selects the caller's InStream; without one no source is made and the call returns
    // false.
    if (archiveName == StreamName)
        source_ = InStream ? createStreamSource(*InStream) : nullptr;
    else
        source_ = createFileSource(archiveName);
    // The inflater is created once and reused across runs.
    if (!inflater_)
        inflater_ = std::make_unique<ChunkInflater>();
    return source_ != nullptr;
}

void TBackupFile::closeArchiveSource()
{
    source_.reset();
}

void TBackupFile::failInArchive(int code, const std::string& what)
{
    // After closeArchiveSource the offset reported is 0.
    const std::int64_t offset = source_ ? source_->offset() : 0;
    fail(code, what + " at offset " + std::to_string(offset) + " of " + volumePath_);
}

// Header layout: int32 title length, the title bytes, then int64 total bytes and int64 file count.
// Failure returns false with no error recorded, so each caller records its own.
bool TBackupFile::readHeader(std::string& title)
{
    std::int32_t titleLength = 0;
    if (!source_->readInt32(titleLength))
        return false;
    // The length is bounded before the string is sized, so a corrupt value cannot request more
    // than 65535 bytes.
    if (titleLength < 0 || titleLength > archive::MaxNameLength)
        return false;
    title.assign(static_cast<size_t>(titleLength), '\0');
    return source_->read(std::as_writable_bytes(std::span(title.data(), title.size()))) &&
           source_->readInt64(totalBytes_) && source_->readInt64(fileCount_);
}

// A name is an int32 length followed by that many bytes; a length of 0 marks the end of the
// archive and returns true with end set.
bool TBackupFile::readName(std::string& name, bool& end)
{
    std::int32_t length = 0;
    end = false;
    if (!source_->readInt32(length)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    if (length == 0) {
        end = true;
        return true;
    }
    // Bounded before allocation, as in readHeader.
    if (length < 0 || length > archive::MaxNameLength) {
        failInArchive(beInvalidArchive, "invalid name length " + std::to_string(length));
        return false;
    }
    name.assign(static_cast<size_t>(length), '\0');
    if (!source_->read(std::as_writable_bytes(std::span(name.data(), name.size())))) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    return true;
}

// ---- Data sections --------------------------------------------------------------

bool TBackupFile::readSectionMarker()
{
    // A short read records an error, but a marker that does not match only returns false; callers
    // then record "invalid data section marker" when errorCode_ is still 0.
    unsigned char marker[4];
    if (!source_->read(std::as_writable_bytes(std::span(marker)))) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    return std::memcmp(marker, archive::SectionMarker, sizeof marker) == 0;
}

// A section is a run of int32 chunk lengths, each followed by its payload, ending with a 0 length.
// A negative length marks a chunk stored without compression: -300 means 300 raw bytes. Clearing
// continue_ leaves the loop between chunks and returns true, so callers' own continue_ checks
// decide the outcome.
bool TBackupFile::readDataSection(SectionTarget target, TargetWriter* file, std::string* memory)
{
    std::int32_t length = 0;
    if (!source_->readInt32(length)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    while (length != 0 && continue_.load()) {
        if (length < -static_cast<std::int32_t>(archive::ChunkSize) ||
            length > static_cast<std::int32_t>(archive::ChunkSize)) {
            // The offset is moved back 4 bytes to point at the length field just read.
            fail(beInvalidArchive, "invalid chunk length " + std::to_string(length) + " at offset " +
                                       std::to_string(source_->offset() - 4) + " of " + volumePath_);
            return false;
        }
        // The magnitude is computed in 64 bits before narrowing, so negating the length cannot
        // overflow.
        const auto size = static_cast<size_t>(length < 0 ? -static_cast<std::int64_t>(length) : length);
        if (target == SectionTarget::Skip) {
            if (!source_->skip(static_cast<std::int64_t>(size))) {
                failInArchive(beInvalidArchive, "unexpected end of archive");
                return false;
            }
        } else if (!readChunk(target, file, memory, size, length < 0)) {
            return false;
        }
        if (!source_->readInt32(length)) {
            failInArchive(beInvalidArchive, "unexpected end of archive");
            return false;
        }
    }
    return true;
}

// Reads one chunk's payload into pieceBuffer_, inflates it into outputBuffer_ unless it is raw,
// and passes the result to the file writer or the memory string.
bool TBackupFile::readChunk(SectionTarget target, TargetWriter* file, std::string* memory, size_t size, bool raw)
{
    const std::span<std::byte> payload(pieceBuffer_.data(), size);
    // Taken before the payload is read, so the message below can point at the chunk's length field
    // 4 bytes earlier.
    const std::int64_t chunkOffset = source_->offset();
    if (!source_->read(payload)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    std::span<const std::byte> data = payload;
    bool inflated = true;
    if (!raw) {
        size_t produced = 0;
        inflated = inflater_->inflate(payload, outputBuffer_, produced);
        data = std::span<const std::byte>(outputBuffer_.data(), produced);
    }
    // What was produced is kept even when inflating failed.
    if (target == SectionTarget::File && !file->write(data)) {
        // A write failure is reported under the current file's name, not the archive's.
        fail(beCannotReadFile, currentFile_);
        return false;
    }
    if (target == SectionTarget::Memory)
        memory->append(reinterpret_cast<const char*>(data.data()), data.size());
    // The inflate failure is recorded only after the produced bytes have been delivered.
    if (!inflated) {
        fail(beCompressionError,
             "chunk at offset " + std::to_string(chunkOffset - 4) + " of " + volumePath_ + " does not inflate");
        return false;
    }
    // Only restored or verified bytes advance progress; the file list read into memory does not,
    // and progress is raised only when the header gave a nonzero total.
    if (target == SectionTarget::File || target == SectionTarget::Verify) {
        bytesDone_ += static_cast<std::int64_t>(data.size());
        if (totalBytes_ > 0)
            raiseProgress(currentFile_, percentDone());
    }
    return true;
}

// ---- Volumes ------------------------------------------------------------------

bool TBackupFile::openNextVolumeForReading(const std::string& switchName)
{
    // A switch record is the prefix followed by exactly three digits: "NEXT:DISK002" gives "002",
    // so the next volume of "Week.QBU" is "Week.002".
    const std::string digits = switchName.substr(archive::VolumeSwitchPrefix.size());
    if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
        failInArchive(beInvalidArchive, "invalid volume switch record");
        return false;
    }
    // A stream has no file name from which the next volume's name could be derived.
    if (volumePath_ == StreamName) {
        fail(beCannotReadArchive, "an archive read from a stream cannot continue in another volume");
        return false;
    }
    // The current volume is closed before any disk request, so none stays open while OnNeedDisk
    // runs.
    closeArchiveSource();
    // Three verified digits give at most 999, which fits in 16 bits.
    const auto diskId = static_cast<std::uint16_t>(std::stoi(digits));
    const std::string next = archive::volumePath(volumePath_, digits);
    // Without OnNeedDisk the next file must already exist. With it, the handler is asked at least
    // once, even when the file is present, and again until the file appears or the request returns
    // false.
    do {
        if (!OnNeedDisk) {
            if (!fileExists(next)) {
                fail(beCannotReadArchive, "missing volume " + next);
                return false;
            }
            break;
        }
        if (!raiseNeedDisk(diskId))
            return false;
    } while (!fileExists(next));
    // The new volume becomes the base for later names, so "Week.002" leads on to "Week.003".
    volumePath_ = next;
    source_ = createFileSource(next);
    if (!source_) {
        fail(beCannotReadArchive, next);
        return false;
    }
    return true;
}

// ---- Restore --------------------------------------------------------------------

bool TBackupFile::Restore(const std::string& ArchiveName, const std::string& DestFolder)
{
    beginRun();
    filesDone_ = 0;
    // A missing archive file returns false with no error recorded or reported.
    if (ArchiveName != StreamName && !fileExists(ArchiveName))
        return false;
    std::string title;
    // Failing to open and failing to read the header are both recorded as beCannotReadArchive with
    // the archive's name.
    if (!openArchiveForReading(ArchiveName) || !readHeader(title)) {
        fail(beCannotReadArchive, ArchiveName);
    } else {
        bytesDone_ = 0;
        restoreEntries(DestFolder);
    }
    closeArchiveSource();
    // The result is computed before the final 100% progress, which is raised on failure too.
    const bool result = errorCode_ == 0 && continue_.load();
    raiseProgress("", 100);
    reportError();
    return result;
}

// entry lives across iterations so that, after a volume switch, the continuation knows which file
// the following section belongs to and whether it is being restored.
void TBackupFile::restoreEntries(const std::string& destFolder)
{
    RestoreEntry entry;
    std::string name;
    bool end = false;
    while (continue_.load()) {
        if (!readName(name, end) || end)
            return;
        // A switch record opens the next volume, and the section that follows continues the entry
        // cut off at the end of the last one.
        if (name.starts_with(archive::VolumeSwitchPrefix)) {
            if (!openNextVolumeForReading(name))
                return;
            continueAcrossVolume(entry);
        } else {
            restoreEntry(name, destFolder, entry);
        }
    }
}

// Reads the entry's date, decides whether and where to restore it, then either extracts its data
// section or skips it; in both cases the source ends just after the section.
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
    // The restore mode weighs whether the target exists and its date against the stored date.
    bool doRestore = restoreModeAllows(RestoreMode, fileExists(target), targetDate, entry.fileDate);
    // The stored file list is never written out, whatever the mode says.
    if (name == archive::FileListName) {
        doRestore = false;
    } else if (!destFolder.empty() && escapesDestination(name, RestoreFullPath)) {
        doRestore = false;
        SkippedList.push_back("Unsafe name not restored: " + name);
    } else if (OnRestoreFile) {
        // The handler can veto or allow the restore through doRestore.
        OnRestoreFile(*this, target, entry.fileDate, doRestore);
        currentFile_ = target;
    }
    if (doRestore) {
        const std::string folder = folderPart(target);
        // The target's folders are created first; if that fails, the entry is skipped instead of
        // failing the run.
        doRestore = folder.empty() || createFolders(folder);
    }
    // Stored for continueAcrossVolume, which appends any later part to the same target only when
    // the first part was restored.
    entry.doRestore = doRestore;
    entry.target = target;
    if (doRestore) {
        // filesDone_ counts a file once, on its first part; continuations do not add to it.
        if (extractToTarget(entry, false))
            ++filesDone_;
    } else {
        passOverSection();
    }
}

void TBackupFile::continueAcrossVolume(RestoreEntry& entry)
{
    // A switch record seen before any entry, or a continuation of a skipped entry, has its section
    // skipped.
    if (entry.started && entry.doRestore) {
        currentFile_ = entry.target;
        extractToTarget(entry, true);
    } else {
        passOverSection();
    }
}

void TBackupFile::passOverSection()
{
    // Any marker failure stops the entry here; only a mismatch needs its error recorded, since a
    // short read already recorded one.
    if (!readSectionMarker()) {
        if (errorCode_ == 0)
            failInArchive(beInvalidArchive, "invalid data section marker");
        return;
    }
    // The Skip target reads each length and skips its payload without inflating.
    readDataSection(SectionTarget::Skip, nullptr, nullptr);
}

// Writes one data section to entry.target, appending when it continues an earlier part, through a
// writer built on the shared blockBuffer_. Steps run in order: open, marker, data, flush, restored
// handler, date, close.
bool TBackupFile::extractToTarget(RestoreEntry& entry, bool append)
{
    TargetWriter target(blockBuffer_);
    if (!target.open(entry.target, append)) {
        fail(beCannotReadFile, entry.target);
        return false;
    }
    bool ok = readSectionMarker();
    // A bad marker here is recorded as a file read error, unlike the other readers.
    if (!ok && errorCode_ == 0)
        failInArchive(beCannotReadFile, "invalid data section marker");
    // ok short-circuits: once a step fails, later ones do not run.
    ok = ok && readDataSection(SectionTarget::File, &target, nullptr);
    if (ok && !target.flush()) {
        fail(beCannotReadFile, entry.target);
        ok = false;
    }
    // The handler and the file date run only once all data is written and flushed, and the date
    // only while the writer holds an open descriptor.
    if (ok) {
        if (OnFileRestored) {
            OnFileRestored(*this, entry.target, target.descriptor());
            currentFile_ = entry.target;
        }
        if (target.descriptor() >= 0)
            setFileDosDateTime(target.descriptor(), entry.fileDate);
    }
    // close runs on every path after a successful open; its failure becomes the error only when
    // none was recorded before.
    if (!target.close() && errorCode_ == 0) {
        fail(beCannotReadFile, entry.target);
        ok = false;
    }
    return ok;
}

// ---- ReadArchiveInfo ----------------------------------------------------------

bool TBackupFile::ReadArchiveInfo(const std::string& ArchiveName, std::vector<std::string>* FileList,
                                  std::string& Title)
{
    beginRun();
    Title.clear();
    totalBytes_ = fileCount_ = filesDone_ = 0;
    // A missing archive file returns false with no error recorded or reported.
    if (ArchiveName != StreamName && !fileExists(ArchiveName))
        return false;
    if (!openArchiveForReading(ArchiveName)) {
        fail(beCannotReadArchive, ArchiveName);
        reportError();
        return false;
    }
    std::string title;
    bool ok = readHeader(title);
    if (ok)
        Title = title;
    else
        failInArchive(beInvalidArchive, "unreadable header");
    // When FileList is null the list is not read and only the header counts.
    if (ok && FileList)
        ok = readStoredFileList(*FileList);
    closeArchiveSource();
    reportError();
    return ok;
}

// Reads the file list when it is the archive's first entry; as in the other version, an archive
// without one is valid and leaves fileList untouched.
bool TBackupFile::readStoredFileList(std::vector<std::string>& fileList)
{
    std::string name;
    bool end = false;
    if (!readName(name, end))
        return false;
    if (end || name != archive::FileListName)
        return true;
    std::int32_t date = 0;
    std::string text;
    if (!source_->readInt32(date)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    if (!readSectionMarker()) {
        if (errorCode_ == 0)
            failInArchive(beInvalidArchive, "invalid data section marker");
        return false;
    }
    if (!readDataSection(SectionTarget::Memory, nullptr, &text)) {
        // Whatever went wrong in the list, the caller sees an invalid archive.
        errorCode_ = beInvalidArchive;
        return false;
    }
    // No bound is placed on the number or length of the lines here.
    fileList = splitLines(text);
    return true;
}

// ---- TestArchive ----------------------------------------------------------------

bool TBackupFile::TestArchive(const std::string& ArchiveName)
{
    // Follows the same steps as Restore but verifies data instead of writing it.
    beginRun();
    filesDone_ = 0;
    std::string title;
    if (ArchiveName != StreamName && !fileExists(ArchiveName)) {
        fail(beCannotReadArchive, "no archive " + ArchiveName);
    } else if (!openArchiveForReading(ArchiveName)) {
        fail(beCannotReadArchive, ArchiveName);
    } else if (!readHeader(title)) {
        failInArchive(beInvalidArchive, "unreadable header");
    } else {
        bytesDone_ = 0;
        verifyEntries();
    }
    closeArchiveSource();
    const bool result = errorCode_ == 0 && continue_.load();
    raiseProgress("", 100);
    reportError();
    return result;
}

// Walks every entry and switch record, inflating each section to check it and counting entries
// except the file list.
void TBackupFile::verifyEntries()
{
    std::string name;
    bool end = false;
    while (continue_.load()) {
        if (!readName(name, end) || end)
            return;
        // After a switch the next volume's data section is verified as a continuation of the
        // current entry, without a date and without counting it again.
        if (name.starts_with(archive::VolumeSwitchPrefix)) {
            if (!openNextVolumeForReading(name))
                return;
        } else {
            std::int32_t date = 0;
            if (!source_->readInt32(date)) {
                failInArchive(beInvalidArchive, "unexpected end of archive");
                return;
            }
            currentFile_ = name;
            if (name != archive::FileListName)
                ++filesDone_;
        }
        // Only a mismatched marker needs its error recorded here; a short read has already
        // recorded one.
        if (!readSectionMarker()) {
            if (errorCode_ == 0)
                failInArchive(beInvalidArchive, "invalid data section marker");
            return;
        }
        // A failed section has already recorded its error; a cleared continue_ ends the loop at
        // its next check.
        if (!readDataSection(SectionTarget::Verify, nullptr, nullptr))
            return;
    }
}

} // namespace ulvex
