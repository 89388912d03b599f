#include "engine/backup_pipeline.h"

#include "engine/archive_format.h"
#include "engine/piece_reader.h"
#include "platform/file_attributes.h"
#include "platform/shared_read.h"

namespace ulvex {

namespace {

// A batch holds up to this many bytes of pieces, and at most this many
// records (many small files make many records and few bytes).
constexpr std::size_t BatchInputSize = archive::BlockSize;
constexpr std::size_t MaxRecordsPerBatch = 1024;

} // namespace

BackupPipeline::BackupPipeline(const std::vector<std::string>& work, int level, unsigned threads,
                               const std::atomic<bool>& keepGoing)
    : work_(work), keepGoing_(keepGoing), block_(archive::BlockSize),
      pool_(threads, capacityFor(threads), [level] { return std::make_unique<ChunkCompressor>(level); },
            [&keepGoing](BackupBatch& batch, ChunkCompressor& compressor) {
                compressBatch(batch, compressor, keepGoing);
            })
{
    reader_ = std::thread([this] { readFiles(); });
}

BackupPipeline::~BackupPipeline()
{
    pool_.stop();
    reader_.join();
}

const BackupRecord* BackupPipeline::next()
{
    while (!current_ || nextRecord_ >= current_->records.size()) {
        if (current_)
            pool_.recycle(std::move(current_));
        current_ = pool_.next();
        nextRecord_ = 0;
        if (!current_)
            return nullptr;
    }
    return &current_->records[nextRecord_++];
}

std::span<const std::byte> BackupPipeline::piece(const BackupRecord& chunk) const
{
    return std::span<const std::byte>(current_->input).subspan(chunk.inputOffset, static_cast<std::size_t>(chunk.count));
}

std::span<const std::byte> BackupPipeline::compressed(const BackupRecord& chunk) const
{
    return std::span<const std::byte>(current_->output).subspan(chunk.outputOffset, chunk.outputSize);
}

std::unique_ptr<BackupBatch> BackupPipeline::freshBatch()
{
    auto batch = pool_.take();
    batch->records.clear();
    batch->output.clear();
    batch->input.resize(BatchInputSize);
    batch->inputUsed = 0;
    return batch;
}

bool BackupPipeline::submitIfFull(std::unique_ptr<BackupBatch>& batch, bool force)
{
    const bool full = batch->records.size() >= MaxRecordsPerBatch ||
                      batch->inputUsed + archive::ChunkSize > BatchInputSize;
    if (!force && !full)
        return true;
    if (batch->records.empty())
        return true;
    if (!pool_.submit(std::move(batch)))
        return false;
    batch = freshBatch();
    return true;
}

void BackupPipeline::readFiles()
{
    auto batch = freshBatch();
    for (std::size_t i = 0; i < work_.size() && keepGoing_.load(); ++i) {
        readFile(i, batch);
        if (!batch || !submitIfFull(batch, false))
            break;
    }
    if (batch && keepGoing_.load())
        submitIfFull(batch, true);
    pool_.close();
}

void BackupPipeline::readFile(std::size_t position, std::unique_ptr<BackupBatch>& batch)
{
    BackupRecord file;
    file.position = position;
    SharedReadFile source;
    file.opened = source.open(work_[position]);
    // Only a file that is no longer there (or no longer a file) is passed
    // over without a word; one that cannot be opened is an error.
    file.exists = file.opened || fileExists(work_[position]);
    if (file.opened) {
        file.date = source.dosDateTime();
        file.size = source.size();
        file.stateWhenOpened = archiveFileState(source.statusWhenOpened());
    }
    batch->records.push_back(file);
    if (!file.opened || file.date == -1 || file.size < 0)
        return;

    PieceReader pieces(source, block_);
    std::int64_t remaining = file.size;
    int zeroReads = 0;
    while (remaining > 0 && keepGoing_.load()) {
        if (!submitIfFull(batch, false)) {
            batch.reset();
            return;
        }
        BackupRecord chunk;
        chunk.kind = BackupRecord::Kind::Chunk;
        chunk.inputOffset = batch->inputUsed;
        // The last piece asks for no more than the size seen at opening, so
        // a file read to its end takes no extra read to find the end.
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, archive::ChunkSize));
        const std::span<std::byte> piece(batch->input.data() + batch->inputUsed, wanted);
        chunk.count = std::max<std::int64_t>(pieces.read(piece), 0);
        remaining -= chunk.count;
        if (chunk.count == 0 && ++zeroReads == 4) {
            remaining = 0;
            chunk.changedWhileReading = true;
        }
        chunk.lastOfFile = remaining <= 0;
        batch->inputUsed += static_cast<std::size_t>(chunk.count);
        batch->records.push_back(chunk);
    }
}

void BackupPipeline::compressBatch(BackupBatch& batch, ChunkCompressor& compressor, const std::atomic<bool>& keepGoing)
{
    std::byte scratch[archive::ChunkSize];
    for (BackupRecord& record : batch.records) {
        if (record.kind != BackupRecord::Kind::Chunk)
            continue;
        if (!keepGoing.load())
            return;
        const std::span<const std::byte> piece(batch.input.data() + record.inputOffset,
                                               static_cast<std::size_t>(record.count));
        record.result = compressor.compress(piece, scratch, record.outputSize);
        record.outputOffset = batch.output.size();
        if (record.result == ChunkCompressor::Result::Compressed)
            batch.output.insert(batch.output.end(), scratch, scratch + record.outputSize);
    }
}

} // namespace ulvex
