#include "engine/backup_pipeline.h"

#include "engine/archive_format.h"
#include "engine/piece_reader.h"
#include "platform/file_attributes.h"
#include "platform/shared_read.h"

#include <algorithm>

namespace ulvex {

namespace {

// A batch holds up to this many bytes of pieces, and at most this many
// records (many small files make many records and few bytes).
constexpr std::size_t BatchInputSize = archive::BlockSize;
constexpr std::size_t MaxRecordsPerBatch = 1024;

// Opens the file of a File record and fills in what opening showed. Only a
// file that is no longer there (or no longer a file) counts as missing and
// is passed over without a word; one that cannot be opened is an error.
void openInto(BackupRecord& file, SharedReadFile& source, const std::string& path)
{
    file.opened = source.open(path);
    file.exists = file.opened || fileExists(path);
    if (file.opened) {
        file.date = source.dosDateTime();
        file.size = source.size();
        file.stateWhenOpened = archiveFileState(source.statusWhenOpened());
    }
}

bool readable(const BackupRecord& file)
{
    return file.opened && file.date != -1 && file.size >= 0;
}

// Cuts the next piece of a file into `room` (at most one chunk): a chunk
// record with the count read. The piece asks for no more than the size seen
// at opening, so a file read to its end takes no extra read to find it.
BackupRecord cutPiece(PieceReader& pieces, std::span<std::byte> room, std::int64_t& remaining, int& zeroReads)
{
    BackupRecord chunk;
    chunk.kind = BackupRecord::Kind::Chunk;
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, archive::ChunkSize));
    chunk.count = std::max<std::int64_t>(pieces.read(room.first(std::min(wanted, room.size()))), 0);
    remaining -= chunk.count;
    if (chunk.count == 0 && ++zeroReads == 4) {
        remaining = 0;
        chunk.changedWhileReading = true;
    }
    chunk.lastOfFile = remaining <= 0;
    return chunk;
}

} // namespace

// A small file that had grown past the room kept for it, read and
// compressed on the consumer's thread, one chunk per call, as the reader
// and a worker would have.
class BackupPipeline::ConsumerRead {
public:
    ConsumerRead(SharedReadFile source, std::int64_t size, int level)
        : source_(std::move(source)), block_(archive::BlockSize), pieces_(source_, block_), remaining_(size),
          compressor_(level), input_(archive::ChunkSize), output_(archive::ChunkSize)
    {
    }

    bool finished() const { return finished_; }

    const BackupRecord& next(const std::atomic<bool>& keepGoing)
    {
        chunk_ = cutPiece(pieces_, input_, remaining_, zeroReads_);
        finished_ = chunk_.lastOfFile || !keepGoing.load();
        chunk_.result = compressor_.compress(piece(), output_, chunk_.outputSize);
        return chunk_;
    }

    bool owns(const BackupRecord& record) const { return &record == &chunk_; }
    std::span<const std::byte> piece() const
    {
        return std::span<const std::byte>(input_).first(static_cast<std::size_t>(chunk_.count));
    }
    std::span<const std::byte> compressed() const
    {
        return std::span<const std::byte>(output_).first(chunk_.outputSize);
    }

private:
    SharedReadFile source_;
    std::vector<std::byte> block_;
    PieceReader pieces_;
    std::int64_t remaining_;
    int zeroReads_ = 0;
    ChunkCompressor compressor_;
    std::vector<std::byte> input_;
    std::vector<std::byte> output_;
    BackupRecord chunk_;
    bool finished_ = false;
};

BackupPipeline::BackupPipeline(const std::vector<std::string>& work, std::span<const std::int64_t> measuredSizes,
                               int level, unsigned threads, const std::atomic<bool>& keepGoing)
    : work_(work), measuredSizes_(measuredSizes), level_(level), keepGoing_(keepGoing), block_(archive::BlockSize),
      pool_(threads, capacityFor(threads), [level] { return std::make_unique<ChunkCompressor>(level); },
            [this](BackupBatch& batch, ChunkCompressor& compressor) { processBatch(batch, compressor); })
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
    if (consumerRead_) {
        if (!consumerRead_->finished())
            return &consumerRead_->next(keepGoing_);
        consumerRead_.reset();
    }
    for (;;) {
        while (!current_ || nextRecord_ >= current_->records.size()) {
            if (current_)
                pool_.recycle(std::move(current_));
            current_ = pool_.next();
            nextRecord_ = 0;
            if (!current_)
                return nullptr;
        }
        BackupRecord& record = current_->records[nextRecord_++];
        if (record.kind == BackupRecord::Kind::Unused)
            continue;
        if (record.kind == BackupRecord::Kind::File && record.readByConsumer) {
            SharedReadFile source;
            openInto(record, source, work_[record.position]);
            if (readable(record) && record.size > 0)
                consumerRead_ = std::make_unique<ConsumerRead>(std::move(source), record.size, level_);
        }
        return &record;
    }
}

std::span<const std::byte> BackupPipeline::piece(const BackupRecord& chunk) const
{
    if (consumerRead_ && consumerRead_->owns(chunk))
        return consumerRead_->piece();
    return std::span<const std::byte>(current_->input).subspan(chunk.inputOffset, static_cast<std::size_t>(chunk.count));
}

std::span<const std::byte> BackupPipeline::compressed(const BackupRecord& chunk) const
{
    if (consumerRead_ && consumerRead_->owns(chunk))
        return consumerRead_->compressed();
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

// Hands the batch to the workers when it has no room for `room` more bytes
// (one chunk when not given) or no more records, or when `force`d.
bool BackupPipeline::submitIfFull(std::unique_ptr<BackupBatch>& batch, bool force, std::size_t room)
{
    const bool full = batch->records.size() + 1 >= MaxRecordsPerBatch ||
                      batch->inputUsed + (room > 0 ? room : archive::ChunkSize) > BatchInputSize;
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
        if (!leaveToWorker(i, batch))
            readFile(i, batch);
        if (!batch || !submitIfFull(batch, false))
            break;
    }
    if (batch && keepGoing_.load())
        submitIfFull(batch, true);
    pool_.close();
}

// A file measured at no more than one chunk gets a File record and room for
// its one chunk; the worker opens and reads it. False for any other file.
bool BackupPipeline::leaveToWorker(std::size_t position, std::unique_ptr<BackupBatch>& batch)
{
    if (position >= measuredSizes_.size() || measuredSizes_[position] < 0 ||
        measuredSizes_[position] > static_cast<std::int64_t>(archive::ChunkSize))
        return false;
    const auto reserved = static_cast<std::size_t>(measuredSizes_[position]);
    if (!submitIfFull(batch, false, reserved)) {
        batch.reset();
        return true;
    }
    BackupRecord file;
    file.position = position;
    file.readByWorker = true;
    file.reserved = reserved;
    batch->records.push_back(file);
    if (reserved > 0) {
        BackupRecord chunk;
        chunk.kind = BackupRecord::Kind::Chunk;
        chunk.inputOffset = batch->inputUsed;
        chunk.lastOfFile = true;
        batch->inputUsed += reserved;
        batch->records.push_back(chunk);
    }
    return true;
}

void BackupPipeline::readFile(std::size_t position, std::unique_ptr<BackupBatch>& batch)
{
    BackupRecord file;
    file.position = position;
    SharedReadFile source;
    openInto(file, source, work_[position]);
    batch->records.push_back(file);
    if (!readable(file))
        return;

    PieceReader pieces(source, block_);
    std::int64_t remaining = file.size;
    int zeroReads = 0;
    while (remaining > 0 && keepGoing_.load()) {
        if (!submitIfFull(batch, false)) {
            batch.reset();
            return;
        }
        const std::span<std::byte> room(batch->input.data() + batch->inputUsed, archive::ChunkSize);
        BackupRecord chunk = cutPiece(pieces, room, remaining, zeroReads);
        chunk.inputOffset = batch->inputUsed;
        batch->inputUsed += static_cast<std::size_t>(chunk.count);
        batch->records.push_back(chunk);
    }
}

// On a worker: opens and reads the small file of records[index] into the
// room kept for it. When it cannot, its room is marked unused; when it has
// grown past the room, the consumer reads it.
void BackupPipeline::readSmallFile(BackupBatch& batch, std::size_t index)
{
    BackupRecord& file = batch.records[index];
    BackupRecord* room = file.reserved > 0 ? &batch.records[index + 1] : nullptr;
    SharedReadFile source;
    openInto(file, source, work_[file.position]);
    const bool fits = readable(file) && file.size > 0 && static_cast<std::size_t>(file.size) <= file.reserved;
    if (readable(file) && static_cast<std::size_t>(file.size) > file.reserved)
        file.readByConsumer = true;
    if (!fits) {
        if (room)
            room->kind = BackupRecord::Kind::Unused;
        return;
    }
    // As a piece is cut: reads until the size seen at opening, and a file
    // that gives nothing four times has shrunk while being read.
    const auto size = static_cast<std::size_t>(file.size);
    const std::span<std::byte> into(batch.input.data() + room->inputOffset, size);
    std::size_t filled = 0;
    for (int zeroReads = 0; filled < size && zeroReads < 4 && keepGoing_.load();) {
        const std::int64_t n = source.read(into.subspan(filled));
        if (n > 0)
            filled += static_cast<std::size_t>(n);
        else
            ++zeroReads;
    }
    room->count = static_cast<std::int64_t>(filled);
    room->changedWhileReading = filled < size;
    room->lastOfFile = true;
}

void BackupPipeline::processBatch(BackupBatch& batch, ChunkCompressor& compressor)
{
    std::byte scratch[archive::ChunkSize];
    for (std::size_t i = 0; i < batch.records.size(); ++i) {
        if (!keepGoing_.load())
            return;
        BackupRecord& record = batch.records[i];
        if (record.kind == BackupRecord::Kind::File && record.readByWorker)
            readSmallFile(batch, i);
        if (record.kind != BackupRecord::Kind::Chunk)
            continue;
        const std::span<const std::byte> piece(batch.input.data() + record.inputOffset,
                                               static_cast<std::size_t>(record.count));
        record.result = compressor.compress(piece, scratch, record.outputSize);
        record.outputOffset = batch.output.size();
        if (record.result == ChunkCompressor::Result::Compressed)
            batch.output.insert(batch.output.end(), scratch, scratch + record.outputSize);
    }
}

} // namespace ulvex
