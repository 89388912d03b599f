// Backup: measuring the selected files and writing the archive.
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_sink.h"
#include "engine/backup_pipeline.h"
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

#include <algorithm>
#include <thread>

namespace ulvex {

namespace {

// The deflate level for each of the engine's levels: the level of libdeflate
// whose compression ratio is closest to that of zlib's level 1, 0, 6 and 9,
// which the format's levels stand for. Measured on bench/engine's mixed tree
// in 16 KB chunks (compressed / original):
//   zlib 1 0.3731  -> libdeflate 1 0.3647 (2 0.3589)
//   zlib 6 0.3484  -> libdeflate 6 0.3484 (5 0.3502, 7 0.3480)
//   zlib 9 0.3478  -> libdeflate 7 0.3480 (8 0.3475, 9 0.3474)
int deflateLevel(TCompressionLevel level)
{
    // Any value other than the four listed levels gets level 1, the same as clFastest.
    switch (level) {
    case clNone:
        return 0;
    case clDefault:
        return 6;
    case clMax:
        return 7;
    case clFastest:
    default:
        return 1;
    }
}

// What opening each file of `work` would show, found on `threads` threads
// for a long list; the calling thread takes the first share and calls
// `onEach` before each of its files. `probed` marks the files examined
// before `keepGoing` turned false.
std::vector<std::optional<ReadableFileInfo>> probeFiles(const std::vector<std::string>& work, unsigned threads,
                                                        const std::atomic<bool>& keepGoing,
                                                        const std::function<void()>& onEach, std::vector<char>& probed)
{
    std::vector<std::optional<ReadableFileInfo>> found(work.size());
    probed.assign(work.size(), 0);
    constexpr std::size_t MinShare = 1024;
    // There is one share per MinShare files, at least 1 and at most `threads`. For example, 5000
    // files on 8 threads give 4 shares of 1250 each, while fewer than 2048 files stay on the
    // calling thread alone.
    const std::size_t shares = std::clamp<std::size_t>(work.size() / MinShare, 1, threads);
    const std::size_t share = (work.size() + shares - 1) / shares;
    // Each share writes only its own slots of `found` and `probed`, so the threads never touch the
    // same element. keepGoing is checked before each file, so after a stop the later slots keep
    // probed 0.
    const auto probeShare = [&](std::size_t begin, bool raiseEvents) {
        for (std::size_t i = begin; i < std::min(begin + share, work.size()) && keepGoing.load(); ++i) {
            if (raiseEvents)
                onEach();
            found[i] = probeReadableFile(work[i]);
            probed[i] = 1;
        }
    };
    {
        // The jthreads join when this block ends, so every helper has finished before `found` is
        // returned.
        std::vector<std::jthread> helpers;
        for (std::size_t s = 1; s < shares; ++s)
            helpers.emplace_back(probeShare, s * share, false);
        // Only share 0, run on the calling thread, raises onEach, so the callback never runs on a
        // helper.
        probeShare(0, true);
    }
    return found;
}

} // namespace

bool TBackupFile::Backup(const std::vector<std::string>& FileList, const std::string& ArchiveName)
{
    beginRun();
    const bool toStream = ArchiveName == StreamName;
    // A stream needs OutStream to be set. Files need MaxSize to be 0 (one volume) or at least
    // MinMaxSize.
    if (toStream ? OutStream == nullptr : (MaxSize != 0 && MaxSize < MinMaxSize)) {
        fail(beCannotWriteArchive, toStream ? "no output stream" : "volume size below 65536 bytes");
        reportError();
        return false;
    }

    std::vector<std::string> work;
    // A run stopped during selection returns false before anything is written.
    selectFiles(FileList, ArchiveName, work);
    if (!continue_.load())
        return false;

    raiseProgress("", 0);
    std::string idText;
    std::vector<std::int64_t> sizes;
    // Unreadable files leave `work`, and `sizes` gets one entry for each probed file that is kept.
    measureFiles(work, idText, sizes);

    hasFileList_ = false;
    std::string fidPath;
    if (SaveFileID && continue_.load()) {
        // The ID text goes into a temporary file that becomes entry 0. Its size is put in front of
        // `sizes` so the two lists stay in step. The size counts toward totalBytes_, but the file
        // does not count toward fileCount_.
        if (auto path = writeTempFile("FID", ".tmp", idText)) {
            fidPath = *path;
            work.insert(work.begin(), fidPath);
            sizes.insert(sizes.begin(), static_cast<std::int64_t>(idText.size()));
            hasFileList_ = true;
            totalBytes_ += static_cast<std::int64_t>(idText.size());
        } else {
            fail(beCannotCreateTempFile, tempFolder());
        }
    }

    PendingFlagClears clears;
    volume_ = 1;
    volumePath_ = ArchiveName;
    useVolumes_ = !toStream && MaxSize != 0;
    fileCount_ = static_cast<std::int64_t>(work.size()) - (hasFileList_ ? 1 : 0);
    // The header is written only when a sink could be made.
    if (openArchiveForWriting(ArchiveName))
        writeHeader();
    bytesDone_ = 0;

    {
        // The pipeline's scope ends here, so it is destroyed before finishArchive closes the sink.
        BackupPipeline pipeline(work, sizes, deflateLevel(CompressionLevel), workerThreads(), continue_);
        for (size_t i = 0; i < work.size() && continue_.load(); ++i)
            writeEntry(work, i, pipeline, clears);
    }

    // Attribute clears are committed only for a completed archive, so a failed or stopped run
    // leaves every file to be saved again.
    const bool completed = finishArchive();
    // Files whose archive attribute stays set are saved again next time.
    if (completed && SetArchiveFlag && flagStore_ && !clears.commitTo(*flagStore_))
        SkippedList.push_back("Archive attributes not cleared: the next incremental backup saves these files again");
    // The temporary ID file is removed whether or not the archive completed.
    if (!fidPath.empty())
        ::unlink(fidPath.c_str());
    raiseProgress("", 100);
    reportError();
    return completed;
}

void TBackupFile::measureFiles(std::vector<std::string>& work, std::string& idText, std::vector<std::int64_t>& sizes)
{
    totalBytes_ = 0;
    filesDone_ = 0;
    std::vector<char> probed;
    const auto found = probeFiles(work, workerThreads(), continue_, [this] { yieldPoint(); }, probed);
    size_t kept = 0;
    // Compacts `work` in place, with kept trailing next. For example, in [a, b, c] with b
    // unreadable, a stays at 0, c moves to 1, and the size becomes 2.
    for (size_t next = 0; next < work.size(); ++next) {
        // After a stop the files not yet measured stay in the list unchanged.
        if (probed[next]) {
            raiseCounter(0, static_cast<int>(kept + 1), "-1");
            // A file that cannot be read is passed over, as one that another
            // program holds locked would be.
            const auto& file = found[next];
            if (!file) {
                SkippedList.push_back(work[next]);
                continue;
            }
            totalBytes_ += file->size;
            sizes.push_back(file->size);
            if (SaveFileID) {
                idText += FormatStoredFileListLine(trimmed(work[next]), file->date, file->size);
                idText += "\r\n";
            }
        }
        if (kept != next)
            work[kept] = std::move(work[next]);
        ++kept;
    }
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
    // The header is the title, then total bytes (including the ID file), then the file count, in
    // this order.
    if (!sink_->writeString(BackupTitle) || !sink_->writeInt64(totalBytes_) || !sink_->writeInt64(fileCount_))
        fail(beCannotWriteArchive, volumePath_);
}

void TBackupFile::writeEntry(const std::vector<std::string>& work, size_t position, BackupPipeline& pipeline,
                             PendingFlagClears& clears)
{
    const BackupRecord* file = pipeline.next();
    // Records must arrive in the order of `work`. A missing record, a chunk, or another position
    // where this file is expected is handled as a stop.
    if (file == nullptr || file->kind != BackupRecord::Kind::File || file->position != position) {
        // The reader stops only when the run is stopped.
        continue_.store(false);
        return;
    }
    const std::string& path = work[position];
    const bool isFileList = hasFileList_ && position == 0;
    const int counterPosition = static_cast<int>(position + 1);
    // A file gone by the time it was opened writes nothing, not even its name.
    if (!file->exists)
        return;
    raiseCounter(0, counterPosition, "-2");
    yieldPoint();

    currentFile_ = trimmed(path);
    if (!sink_->writeString(isFileList ? std::string(archive::FileListName) : currentFile_)) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }

    const auto stateWhenOpened = file->stateWhenOpened;
    // The name is already written, so an unreadable file keeps its name in the archive but gets no
    // date or data.
    if (!file->opened || file->date == -1 || file->size < 0) {
        fail(beCannotReadFile, path);
    } else if (!sink_->writeInt32(file->date)) {
        fail(beCannotWriteArchive, volumePath_);
    } else {
        // An empty file still gets one section, because the do loop runs once: the marker and the
        // 0 terminator only.
        bool moreChunks = file->size > 0;
        do
            writeDataSection(pipeline, moreChunks);
        while (continue_.load() && moreChunks);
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

void TBackupFile::writeDataSection(BackupPipeline& pipeline, bool& moreChunks)
{
    // Each section is the marker, then chunks, then a 0 int32 terminator.
    if (!sink_->write(std::as_bytes(std::span(archive::SectionMarker)))) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    while (moreChunks && continue_.load()) {
        // The volume stops taking chunks once its position reaches MaxSize minus VolumeReserve,
        // leaving the reserve for what ends the volume.
        if (useVolumes_ && sink_->position() >= MaxSize - archive::VolumeReserve)
            break;
        writeChunk(pipeline, moreChunks);
    }
    if (!sink_->writeInt32(0)) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    // Only a section cut by the size limit, with chunks still due, moves to a new volume; the loop
    // in writeEntry then writes another section there.
    if (moreChunks && continue_.load())
        switchVolumeForWriting();
}

void TBackupFile::writeChunk(BackupPipeline& pipeline, bool& moreChunks)
{
    yieldPoint();
    const BackupRecord* chunk = pipeline.next();
    if (chunk == nullptr || chunk->kind != BackupRecord::Kind::Chunk) {
        moreChunks = false;
        continue_.store(false);
        return;
    }
    yieldPoint();
    moreChunks = !chunk->lastOfFile;
    bytesDone_ += chunk->count;
    if (chunk->changedWhileReading)
        SkippedList.push_back("File changed while reading: " + currentFile_);

    if (chunk->result == ChunkCompressor::Result::Error) {
        fail(beCompressionError, currentFile_);
    } else if (continue_.load()) {
        yieldPoint();
        const bool raw = chunk->result == ChunkCompressor::Result::Raw;
        const auto piece = pipeline.piece(*chunk);
        // The sign of the length gives the kind. A raw chunk of 16384 bytes is written as -16384
        // followed by the original bytes, while a compressed chunk has its positive compressed
        // size followed by the stream.
        const bool written =
            raw ? sink_->writeInt32(static_cast<std::int32_t>(-chunk->count)) && sink_->write(piece)
                : sink_->writeInt32(static_cast<std::int32_t>(chunk->outputSize)) &&
                      sink_->write(pipeline.compressed(*chunk));
        if (!written)
            fail(beCannotWriteArchive, volumePath_);
    }
    yieldPoint();
    // Progress is raised only when there are bytes to measure it against.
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
    // The old volume ends with the switch prefix and the next volume's digits before it is closed.
    // The new path is derived from the current path and those same digits.
    const bool recorded = sink_->writeString(std::string(archive::VolumeSwitchPrefix) + digits);
    const bool closed = sink_->close();
    sink_.reset();
    if (!recorded || !closed) {
        fail(beCannotWriteArchive, volumePath_);
        return;
    }
    // When raiseNeedDisk returns false, sink_ stays empty and finishArchive returns false.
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
        // A final 0 int32 ends the archive, and it is written only when the run was not stopped.
        completed = sink_->writeInt32(0);
        if (!completed)
            fail(beCannotWriteArchive, volumePath_);
    }
    // The sink is closed even after a stop, but a failed close is reported only for an archive
    // that had been completed.
    if (!sink_->close() && completed) {
        completed = false;
        fail(beCannotWriteArchive, volumePath_);
    }
    sink_.reset();
    return completed;
}

} // namespace ulvex
