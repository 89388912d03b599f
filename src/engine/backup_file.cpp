/*
 * Holds the helpers every TBackupFile run shares: error recording, event raising, the thread count
 * and the progress percentage. beginRun resets the error and sets the atomic continue flag; fail
 * clears it and so stops the run, while failOneFile records the error and lets the run go on. The
 * progress and need-disk handlers can also clear the flag through their Continue argument, just as
 * Cancel can from another thread. percentDone turns the byte counters into a rounded percentage.
 */
#include "engine/backup_file.h"

#include "engine/archive_format.h"
#include "engine/archive_sink.h"
#include "engine/archive_source.h"
#include "engine/chunk_codec.h"
#include "engine/buffered_file_writer.h"
#include "engine/entry_read_ahead.h"
#include "engine/inflate_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ulvex {

const char* BackupErrorText(int code)
{
    switch (code) {
    case beCannotReadFile:
        return "Cannot read file";
    case beCannotReadArchive:
        return "Cannot read archive";
    case beCannotWriteArchive:
        return "Cannot write to archive";
    case beInvalidArchive:
        return "Invalid archive type";
    case beCompressionError:
        return "Compression error";
    case beCannotCreateTempFile:
        return "Cannot create temporary file to save the file IDs";
    default:
        return "";
    }
}

TBackupFile::TBackupFile()
    : pieceBuffer_(archive::ChunkSize), outputBuffer_(archive::ChunkSize), blockBuffer_(archive::BlockSize)
{
}

TBackupFile::~TBackupFile() = default;

void TBackupFile::setBackupMode(TBackupMode mode)
{
    if (mode == backupMode_)
        return;
    backupMode_ = mode;
    // Only bmIncremental touches SetArchiveFlag; switching back to bmAll leaves it set.
    if (mode == bmIncremental)
        SetArchiveFlag = true;
}

void TBackupFile::beginRun()
{
    errorCode_ = 0;
    errorDetail_.clear();
    continue_.store(true);
}

void TBackupFile::fail(int code, std::string detail)
{
    errorCode_ = code;
    errorDetail_ = std::move(detail);
    continue_.store(false);
}

void TBackupFile::failOneFile(int code, std::string detail)
{
    errorCode_ = code;
    errorDetail_ = std::move(detail);
}

void TBackupFile::reportError()
{
    if (errorCode_ != 0 && OnError)
        OnError(*this, errorCode_, BackupErrorText(errorCode_));
}

void TBackupFile::raiseProgress(const std::string& filename, TPercentage percent)
{
    if (!OnProgress)
        return;
    bool cont = continue_.load();
    OnProgress(*this, filename, percent, cont);
    // A handler can stop the run but never restart it: setting Continue back to true after a
    // Cancel stores nothing.
    if (!cont)
        continue_.store(false);
}

void TBackupFile::raiseCounter(int dirCount, int fileCount, const std::string& dir)
{
    if (OnCounter)
        OnCounter(*this, dirCount, fileCount, dir);
}

bool TBackupFile::raiseNeedDisk(std::uint16_t diskId)
{
    if (OnNeedDisk) {
        bool cont = continue_.load();
        OnNeedDisk(*this, diskId, cont);
        if (!cont)
            continue_.store(false);
    }
    return continue_.load();
}

void TBackupFile::yieldPoint()
{
    if (OnYield)
        OnYield();
}

unsigned TBackupFile::workerThreads() const
{
    // More workers than this gain nothing on chunks of 16 KB and only hold
    // more memory.
    constexpr unsigned MostThreads = 16;
    if (ThreadCount != 0)
        return std::min(ThreadCount, MostThreads);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    unsigned cores = 0;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&cpus));
    // Falls back when the affinity query fails or reports no cores; hardware_concurrency may
    // itself give 0, which the clamp raises to 1.
    if (cores == 0)
        cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, MostThreads);
}

TPercentage TBackupFile::percentDone() const
{
    if (totalBytes_ <= 0 || bytesDone_ <= 0)
        return 0;
    if (bytesDone_ >= totalBytes_)
        return 100;
    // bytesDone * 100 / totalBytes, rounded to the nearest, halves to even.
    const std::int64_t scaled = bytesDone_ * 100;
    std::int64_t q = scaled / totalBytes_;
    const std::int64_t twiceRest = 2 * (scaled % totalBytes_);
    // Example: 3 of 8 bytes gives 300 / 8 = 37 rest 4, twice the rest equals 8 and 37 is odd, so
    // 38; 1 of 8 gives 12 rest 4, and 12 stays even.
    if (twiceRest > totalBytes_ || (twiceRest == totalBytes_ && (q % 2) != 0))
        ++q;
    return static_cast<TPercentage>(q);
}

} // namespace ulvex
