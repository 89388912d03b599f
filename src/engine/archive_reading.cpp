// Reading archives: volumes, names and data sections, shared by Restore,
// ReadArchiveInfo and TestArchive.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/buffered_file_writer.h"
#include "engine/entry_read_ahead.h"
#include "engine/inflate_pipeline.h"
#include "platform/file_attributes.h"

#include <cstring>

namespace ulvex {

// ---- Opening, positions, faults ----------------------------------------------

bool TBackupFile::openArchiveForReading(const std::string& archiveName)
{
    // volumePath_ names the volume being read and is used in fault messages and to find later
    // volumes. volume_ starts at 1, so the first switch record must name volume 2 or higher.
    volumePath_ = archiveName;
    volume_ = 1;
    // StreamName selects the caller's InStream. If InStream is null, no source is created and the
    // method returns false.
    if (archiveName == StreamName)
        source_ = InStream ? createStreamSource(*InStream) : nullptr;
    else
        source_ = createFileSource(archiveName);
    // The inflater is created once and then kept for later runs.
    if (!inflater_)
        inflater_ = std::make_unique<ChunkInflater>();
    return source_ != nullptr;
}

void TBackupFile::closeArchiveSource()
{
    source_.reset();
}

bool TBackupFile::finishReadingRun()
{
    // The pipeline and read-ahead workers are released before the source they read from is closed.
    inflatePipeline_.reset();
    entryReadAhead_.reset();
    closeArchiveSource();
    // The result is true only when no error was recorded and the run was not cancelled. Final
    // progress and the error report are raised in either case.
    const bool result = errorCode_ == 0 && continue_.load();
    raiseProgress("", 100);
    reportError();
    return result;
}

void TBackupFile::failInArchive(int code, const std::string& what)
{
    // When no source is open, the reported offset is 0.
    const std::int64_t offset = source_ ? source_->offset() : 0;
    fail(code, what + " at offset " + std::to_string(offset) + " of " + volumePath_);
}

bool TBackupFile::readHeader(std::string& title)
{
    // Header layout: an int32 title length, the title bytes, an int64 total of data bytes and an
    // int64 file count. A bad length only returns false; the caller records the failure.
    std::int32_t titleLength = 0;
    if (!source_->readInt32(titleLength))
        return false;
    if (titleLength < 0 || titleLength > archive::MaxNameLength)
        return false;
    title.assign(static_cast<size_t>(titleLength), '\0');
    return source_->read(std::as_writable_bytes(std::span(title.data(), title.size()))) &&
           source_->readInt64(totalBytes_) && source_->readInt64(fileCount_);
}

// A name record is an int32 length followed by that many bytes. A length of 0 marks the end of the
// list and returns true with end set. Every failure is recorded here before returning false.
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

TBackupFile::EntryStep TBackupFile::nextEntry(std::string& name)
{
    // End covers both a clean end of the list and a failure; callers tell them apart through the
    // recorded error.
    bool end = false;
    if (!readName(name, end) || end)
        return EntryStep::End;
    // A name that starts with VolumeSwitchPrefix is a switch record, not an entry: the current
    // entry's data continues in the next volume.
    if (!name.starts_with(archive::VolumeSwitchPrefix))
        return EntryStep::Entry;
    return openNextVolumeForReading(name) ? EntryStep::Continuation : EntryStep::End;
}

// ---- Data sections --------------------------------------------------------------

bool TBackupFile::readSectionMarker(int wrongMarkerCode)
{
    // wrongMarkerCode lets the caller choose which code a bad marker is reported with. An archive
    // that ends early is always reported as beInvalidArchive.
    unsigned char marker[4];
    if (!source_->read(std::as_writable_bytes(std::span(marker)))) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    if (std::memcmp(marker, archive::SectionMarker, sizeof marker) != 0) {
        failInArchive(wrongMarkerCode, "invalid data section marker");
        return false;
    }
    return true;
}

// A section is a run of int32 chunk lengths, each followed by its payload. A positive length means
// a compressed chunk, a negative one a raw chunk of the absolute size, and 0 ends the section. For
// example, -300 means 300 stored bytes follow.
bool TBackupFile::readDataSection(SectionTarget target, BufferedFileWriter* file, std::string* memory)
{
    // Restore and test inflate on the workers; the file list is read here.
    const bool pipelined = inflatePipeline_ && (target == SectionTarget::File || target == SectionTarget::Verify);
    // The pipeline hands each finished chunk back through this callback. memory is null here
    // because the Memory target is never pipelined.
    const InflatePipeline::Deliver deliver = [this, target, file](const InflatePipeline::Chunk& chunk,
                                                                  std::span<const std::byte> data) {
        return takeChunkData(target, file, nullptr, data, chunk.inflated, chunk.archiveOffset);
    };
    std::int32_t length = 0;
    if (!source_->readInt32(length)) {
        failInArchive(beInvalidArchive, "unexpected end of archive");
        return false;
    }
    // On cancellation the loop stops with the rest of the section unread.
    while (length != 0 && continue_.load()) {
        if (length < -static_cast<std::int32_t>(archive::ChunkSize) ||
            length > static_cast<std::int32_t>(archive::ChunkSize)) {
            // Chunks already handed to the workers are finished and delivered before the fault is
            // recorded. If finishing fails, that failure stands instead.
            if (pipelined && !inflatePipeline_->finish(deliver))
                return false;
            fail(beInvalidArchive, "invalid chunk length " + std::to_string(length) + " at offset " +
                                       std::to_string(source_->offset() - 4) + " of " + volumePath_);
            return false;
        }
        // The length is negated in 64 bits. Lengths beyond ChunkSize in either direction were
        // already rejected above.
        const auto size = static_cast<size_t>(length < 0 ? -static_cast<std::int64_t>(length) : length);
        const bool raw = length < 0;
        bool ok = true;
        if (target == SectionTarget::Skip) {
            // Skipped payload is passed over without being copied out.
            ok = source_->skip(static_cast<std::int64_t>(size));
        } else if (pipelined) {
            // The offset of the length field is kept so that a chunk that fails to inflate is
            // reported at that field, just as readChunk reports it.
            const std::int64_t lengthOffset = source_->offset() - 4;
            // The payload is read straight into space reserved in the pipeline; commit then hands
            // it to the workers.
            ok = source_->read(inflatePipeline_->reserve(size, raw, lengthOffset));
            if (ok && !inflatePipeline_->commit(deliver))
                return false;
        } else {
            // readChunk records its own failure, so no further message is added here.
            ok = readChunk(target, file, memory, size, raw);
            if (!ok)
                return false;
        }
        if (ok)
            ok = source_->readInt32(length);
        // This covers a short payload as well as a missing next length.
        if (!ok) {
            if (pipelined && !inflatePipeline_->finish(deliver))
                return false;
            failInArchive(beInvalidArchive, "unexpected end of archive");
            return false;
        }
    }
    // A pipelined section ends with finish, so every chunk has been delivered before the caller
    // flushes the file.
    return !pipelined || inflatePipeline_->finish(deliver);
}

bool TBackupFile::readChunk(SectionTarget target, BufferedFileWriter* file, std::string* memory, size_t size, bool raw)
{
    // size is at most ChunkSize, and pieceBuffer_ must hold that much. Raw chunks are used
    // straight from this buffer; compressed ones are inflated into outputBuffer_, and produced
    // gives the length.
    const std::span<std::byte> payload(pieceBuffer_.data(), size);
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
    return takeChunkData(target, file, memory, data, inflated, chunkOffset - 4);
}

bool TBackupFile::takeChunkData(SectionTarget target, BufferedFileWriter* file, std::string* memory,
                                std::span<const std::byte> data, bool inflated, std::int64_t chunkOffset)
{
    // What was produced is kept even when inflating failed.
    if (target == SectionTarget::File && !file->write(data)) {
        fail(beCannotReadFile, currentFile_);
        return false;
    }
    if (target == SectionTarget::Memory) {
        // The Memory target collects the stored file list and is capped at MaxStoredListBytes in
        // total.
        if (memory->size() + data.size() > archive::MaxStoredListBytes) {
            failInArchive(beInvalidArchive, "stored file list too large");
            return false;
        }
        memory->append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    if (!inflated) {
        fail(beCompressionError,
             "chunk at offset " + std::to_string(chunkOffset) + " of " + volumePath_ + " does not inflate");
        return false;
    }
    // Progress counts only restored or verified bytes, and is raised only when the header gave a
    // positive total.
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
    // A switch record is the prefix followed by exactly three digits. For example, a prefix
    // followed by "002" gives diskId 2. The digit check keeps stoi from throwing.
    const std::string digits = switchName.substr(archive::VolumeSwitchPrefix.size());
    if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
        failInArchive(beInvalidArchive, "invalid volume switch record");
        return false;
    }
    if (volumePath_ == StreamName) {
        fail(beCannotReadArchive, "an archive read from a stream cannot continue in another volume");
        return false;
    }
    const auto diskId = static_cast<std::uint16_t>(std::stoi(digits));
    // Volumes only go forward: a switch back to this volume or an earlier
    // one would read the same bytes again and again.
    if (diskId <= volume_) {
        failInArchive(beInvalidArchive, "volume switch record " + switchName + " does not go forward");
        return false;
    }
    // The current volume is closed before the next one is looked for.
    closeArchiveSource();
    const std::string beside = archive::volumePath(volumePath_, digits);
    // The next volume sits beside the current one, or, when VolumeFolder is set, under that folder
    // with the same file name; a trailing slash is added if it is missing. It is recomputed after
    // each OnNeedDisk call, because the handler may change VolumeFolder.
    const auto located = [&] {
        if (VolumeFolder.empty())
            return beside;
        std::string folder = VolumeFolder;
        if (folder.back() != '/')
            folder += '/';
        return folder + fileNamePart(beside);
    };
    std::string next = located();
    // Without a handler, the volume must exist on the first look. With one, the handler is raised
    // at least once, even if the file is already there, and again until the file exists or the
    // handler returns false.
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
        next = located();
    } while (!fileExists(next));
    // The path and number are updated before opening, so a failed open is reported against the new
    // volume.
    volumePath_ = next;
    volume_ = diskId;
    source_ = createFileSource(next);
    if (!source_) {
        fail(beCannotReadArchive, next);
        return false;
    }
    return true;
}

} // namespace ulvex
