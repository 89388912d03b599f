#pragma once

#include "engine/chunk_codec.h"
#include "engine/ordered_work_pool.h"
#include "platform/archive_flag_store.h"
#include "platform/dos_time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ulvex {

// One step of a backup in work-list order: a file reached (what opening it
// showed) or one chunk of its data, read and compressed.
struct BackupRecord {
    // Unused: room kept for a small file's chunk that the file did not need
    // (it could not be opened, or was empty or larger when opened); skipped.
    enum class Kind { File, Chunk, Unused };
    Kind kind = Kind::File;

    // Kind::File
    std::size_t position = 0; // in the work list
    bool exists = false;
    bool opened = false;
    DosDateTime date = -1;
    std::int64_t size = -1;
    std::optional<ArchiveFileState> stateWhenOpened;
    // A small file is opened and read by the worker that compresses its
    // batch, into `reserved` bytes kept for it (its size when measured).
    bool readByWorker = false;
    std::size_t reserved = 0;
    // It had grown past its room when opened: the consumer's thread reads it.
    bool readByConsumer = false;

    // Kind::Chunk
    std::int64_t count = 0; // bytes read, 0 after a read that gave nothing
    bool lastOfFile = false;
    bool changedWhileReading = false; // the file gave nothing four times
    std::size_t inputOffset = 0;
    std::size_t outputOffset = 0;
    std::size_t outputSize = 0;
    ChunkCompressor::Result result = ChunkCompressor::Result::Raw;
};

// Records and chunk bytes travelling together from the reader to the writer.
struct BackupBatch {
    std::vector<BackupRecord> records;
    std::vector<std::byte> input;  // pieces, one after the other
    std::vector<std::byte> output; // compressed chunks, one after the other
    std::size_t inputUsed = 0;
};

// Reads the files of a work list on a thread of its own, compresses their
// chunks on `threads` workers and hands the records back in work-list order,
// so the caller writes exactly what a single thread would have. A file is
// cut into the same pieces however many threads run, and each piece is
// compressed on its own, so the chunks are the same bytes for any count.
// Files no larger than one chunk when measured (`measuredSizes`, one per
// work-list entry, or empty) are opened and read by the workers, which
// spreads the system calls of many small files over every core.
// `keepGoing` turning false stops the reader and the workers within one
// chunk each.
class BackupPipeline {
public:
    BackupPipeline(const std::vector<std::string>& work, std::span<const std::int64_t> measuredSizes, int level,
                   unsigned threads, const std::atomic<bool>& keepGoing);
    ~BackupPipeline();
    BackupPipeline(const BackupPipeline&) = delete;
    BackupPipeline& operator=(const BackupPipeline&) = delete;

    // The next record; nothing once the reader has finished or stopped. The
    // record and its bytes stay valid until the next call.
    const BackupRecord* next();
    std::span<const std::byte> piece(const BackupRecord& chunk) const;
    std::span<const std::byte> compressed(const BackupRecord& chunk) const;

    // Batches in flight for `threads` workers: enough to keep each busy.
    static std::size_t capacityFor(unsigned threads) { return 2 * static_cast<std::size_t>(threads) + 2; }

private:
    using Pool = OrderedWorkPool<BackupBatch, ChunkCompressor>;
    class ConsumerRead;

    void readFiles();
    void readFile(std::size_t position, std::unique_ptr<BackupBatch>& batch);
    bool leaveToWorker(std::size_t position, std::unique_ptr<BackupBatch>& batch);
    bool submitIfFull(std::unique_ptr<BackupBatch>& batch, bool force, std::size_t room = 0);
    std::unique_ptr<BackupBatch> freshBatch();
    void processBatch(BackupBatch& batch, ChunkCompressor& compressor);
    void readSmallFile(BackupBatch& batch, std::size_t index);

    const std::vector<std::string>& work_;
    std::span<const std::int64_t> measuredSizes_;
    const int level_;
    const std::atomic<bool>& keepGoing_;
    std::vector<std::byte> block_;
    Pool pool_;
    std::unique_ptr<BackupBatch> current_;
    std::size_t nextRecord_ = 0;
    std::unique_ptr<ConsumerRead> consumerRead_;
    std::thread reader_;
};

} // namespace ulvex
