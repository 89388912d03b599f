// Backup: measuring the selected files and writing the archive.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_sink.h"
#include "engine/chunk_codec.h"
#include "engine/pending_flag_clears.h"
#include "engine/piece_reader.h"
#include "engine/stored_file_list.h"
#include "engine/text_trim.h"
#include "platform/archive_flag_store.h"
#include "platform/file_attributes.h"
#include "platform/shared_read.h"
#include "platform/temp_file.h"

#include <unistd.h>
#include <zlib.h>

namespace ulvex {

namespace {

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clNone:
        return 0;
    case clDefault:
        return Z_DEFAULT_COMPRESSION;
    case clMax:
        return 9;
    case clFastest:
    default:
        return 1;
    }
}

} // namespace

bool TBackupFile::Backup(const std::vector<std::string>& FileList, const std::string& ArchiveName)
{
    beginRun();
    const bool toStream = ArchiveName == StreamName;
    if (toStream ? OutStream == nullptr : (MaxSize != 0 && MaxSize < MinMaxSize)) {
        fail(beCannotWriteArchive, toStream ? "no output stream" : "volume size below 65536 bytes");
        reportError();
        return false;
    }

    std::vector<std::string> work;
    selectFiles(FileList, ArchiveName, work);
    if (!continue_.load())
        return false;

    raiseProgress("", 0);
    std::string idText;
    measureFiles(work, idText);

    hasFileList_ = false;
    std::string fidPath;
    if (SaveFileID && continue_.load()) {
        if (auto path = writeTempFile("FID", ".tmp", idText)) {
            fidPath = *path;
            work.insert(work.begin(), fidPath);
            hasFileList_ = true;
            totalBytes_ += static_cast<std::int64_t>(idText.size());
        } else {
            fail(beCannotCreateTempFile, tempFolder());
        }
    }

    if (!compressor_ || compressor_->level() != zlibLevel(CompressionLevel))
        compressor_ = std::make_unique<ChunkCompressor>(zlibLevel(CompressionLevel));

    PendingFlagClears clears;
    volume_ = 1;
    volumePath_ = ArchiveName;
    useVolumes_ = !toStream && MaxSize != 0;
    fileCount_ = static_cast<std::int64_t>(work.size()) - (hasFileList_ ? 1 : 0);
    if (openArchiveForWriting(ArchiveName))
        writeHeader();
    bytesDone_ = 0;

    for (size_t i = 0; i < work.size() && continue_.load(); ++i)
        writeEntry(work, i, clears);

    const bool completed = finishArchive();
    // Files whose archive attribute stays set are saved again next time.
    if (completed && SetArchiveFlag && flagStore_ && !clears.commitTo(*flagStore_))
        SkippedList.push_back("Archive attributes not cleared: the next incremental backup saves these files again");
    if (!fidPath.empty())
        ::unlink(fidPath.c_str());
    raiseProgress("", 100);
    reportError();
    return completed;
}

void TBackupFile::measureFiles(std::vector<std::string>& work, std::string& idText)
{
    totalBytes_ = 0;
    filesDone_ = 0;
    size_t kept = 0;
    size_t next = 0;
    for (; next < work.size() && continue_.load(); ++next) {
        yieldPoint();
        raiseCounter(0, static_cast<int>(kept + 1), "-1");
        SharedReadFile file;
        const std::int64_t size = file.open(work[next]) ? file.size() : -1;
        if (size < 0) {
            SkippedList.push_back(work[next]);
            continue;
        }
        totalBytes_ += size;
        if (SaveFileID) {
            idText += FormatStoredFileListLine(trimmed(work[next]), file.dosDateTime(), size);
            idText += "\r\n";
        }
        if (kept != next)
            work[kept] = std::move(work[next]);
        ++kept;
    }
    // After a stop the files not yet measured stay in the list unchanged.
    for (; next < work.size(); ++next, ++kept)
        if (kept != next)
            work[kept] = std::move(work[next]);
    work.resize(kept);
}

bool TBackupFile::openArchiveForWriting(const std::string& archiveName)
{
    sink_ = archiveName == StreamName ? createStreamSink(*OutStream) : createFileSink(archiveName);
    if (!sink_)
        fail(beCannotWriteArchive, archiveName);
    return sink_ != nullptr;
}

void TBackupFile::writeHeader()
{
    if (!sink_->writeString(BackupTitle) || !sink_->writeInt64(totalBytes_) || !sink_->writeInt64(fileCount_))
        fail(beCannotWriteArchive, volumePath_);
}

void TBackupFile::writeEntry(const std::vector<std::string>& work, size_t position, PendingFlagClears& clears)
{
    const std::string& path = work[position];
    const bool isFileList = hasFileList_ && position == 0;
    const int counterPosition = static_cast<int>(position + 1);
    if (!fileExists(path))
        return;
    raiseCounter(0, counterPosition, "-2");
    yieldPoint();

    currentFile_ = trimmed(path);
    if (!sink_->writeString(isFileList ? std::string(archive::FileListName) : currentFile_)) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }

    SharedReadFile source;
    const bool opened = source.open(path);
    const DosDateTime date = opened ? source.dosDateTime() : -1;
    std::int64_t remaining = opened ? source.size() : -1;
    const auto stateWhenOpened = opened ? archiveFileState(source.fd()) : std::nullopt;
    if (!opened || date == -1 || remaining < 0) {
        fail(beCannotReadFile, path);
    } else if (!sink_->writeInt32(date)) {
        fail(beCannotWriteArchive, volumePath_);
    } else {
        PieceReader pieces(source, blockBuffer_);
        do
            writeDataSection(pieces, remaining);
        while (continue_.load() && remaining > 0);
        if (!isFileList)
            ++filesDone_;
    }

    if (SetArchiveFlag) {
        raiseCounter(0, counterPosition, "-3");
        // The file-list entry is a temporary file: no row is kept for it.
        // The store keeps absolute paths, as the folder scan produces them.
        if (!isFileList && stateWhenOpened)
            clears.add(expandFileName(path), *stateWhenOpened);
    }
}

void TBackupFile::writeDataSection(PieceReader& source, std::int64_t& remaining)
{
    if (!sink_->write(std::as_bytes(std::span(archive::SectionMarker)))) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    int zeroReads = 0;
    while (zeroReads < 4 && remaining > 0 && continue_.load()) {
        if (useVolumes_ && sink_->position() >= MaxSize - archive::VolumeReserve)
            break;
        writeChunk(source, remaining, zeroReads);
    }
    if (!sink_->writeInt32(0)) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    if (remaining > 0 && continue_.load())
        switchVolumeForWriting();
}

void TBackupFile::writeChunk(PieceReader& source, std::int64_t& remaining, int& zeroReads)
{
    yieldPoint();
    std::int64_t count = source.read(pieceBuffer_);
    if (count < 0)
        count = 0;
    yieldPoint();
    remaining -= count;
    bytesDone_ += count;
    if (count == 0 && ++zeroReads == 4) {
        remaining = 0;
        SkippedList.push_back("File changed while reading: " + currentFile_);
    }

    const std::span<const std::byte> piece(pieceBuffer_.data(), static_cast<size_t>(count));
    size_t compressedSize = 0;
    const auto result = compressor_->compress(piece, outputBuffer_, compressedSize);
    if (result == ChunkCompressor::Result::Error) {
        fail(beCompressionError, currentFile_);
    } else if (continue_.load()) {
        yieldPoint();
        const bool raw = result == ChunkCompressor::Result::Raw;
        const bool written =
            raw ? sink_->writeInt32(static_cast<std::int32_t>(-count)) && sink_->write(piece)
                : sink_->writeInt32(static_cast<std::int32_t>(compressedSize)) &&
                      sink_->write(std::span<const std::byte>(outputBuffer_.data(), compressedSize));
        if (!written)
            fail(beCannotWriteArchive, volumePath_);
    }
    yieldPoint();
    if (totalBytes_ > 0)
        raiseProgress(currentFile_, percentDone());
}

void TBackupFile::switchVolumeForWriting()
{
    if (volume_ >= archive::MaxVolumeNumber) {
        fail(beCannotWriteArchive, "more than 999 volumes needed for " + volumePath_);
        return;
    }
    ++volume_;
    const std::string digits = archive::volumeDigits(volume_);
    const bool recorded = sink_->writeString(std::string(archive::VolumeSwitchPrefix) + digits);
    const bool closed = sink_->close();
    sink_.reset();
    if (!recorded || !closed) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    if (!raiseNeedDisk(volume_))
        return;
    volumePath_ = archive::volumePath(volumePath_, digits);
    sink_ = createFileSink(volumePath_);
    if (!sink_)
        fail(beCannotWriteArchive, volumePath_);
}

bool TBackupFile::finishArchive()
{
    if (!sink_)
        return false;
    bool completed = false;
    if (continue_.load()) {
        completed = sink_->writeInt32(0);
        if (!completed)
            fail(beCannotWriteArchive, volumePath_);
    }
    if (!sink_->close() && completed) {
        completed = false;
        fail(beCannotWriteArchive, volumePath_);
    }
    sink_.reset();
    return completed;
}

} // namespace ulvex
