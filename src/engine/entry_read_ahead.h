#pragma once

#include "engine/chunk_codec.h"
#include "engine/ordered_work_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ulvex {

class ArchiveSource;

// One chunk of an entry read ahead: its payload at `inputOffset` of the
// batch's input, its data (once inflated) at index * ChunkSize of the output.
struct ReadAheadChunk {
    std::size_t inputOffset = 0;
    std::size_t size = 0;
    bool raw = false;
    std::int64_t archiveOffset = 0; // of the chunk's length field
    std::size_t outputSize = 0;
    bool inflated = true;
};

// An entry whose whole record (name, date, data section) was read ahead.
struct ReadAheadEntry {
    std::string name;
    std::int32_t fileDate = 0;
    std::size_t firstChunk = 0;
    std::size_t chunkCount = 0;
};

// Entries read ahead together and inflated together on one worker.
struct EntryBatch {
    std::vector<ReadAheadEntry> entries;
    std::vector<ReadAheadChunk> chunks;
    std::vector<std::byte> input;
    std::vector<std::byte> output;

    void clear();
    // The data chunk `index` stands for.
    std::span<const std::byte> data(std::size_t index) const;
};

// The layout of one small entry record found at the start of some bytes.
struct SmallEntryRecord {
    std::string name;
    std::int32_t fileDate = 0;
    struct Chunk {
        std::size_t lengthOffset; // of the length field, from the record's start
        std::int32_t length;      // as stored: negative for a raw chunk
    };
    std::vector<Chunk> chunks;
    std::size_t size = 0; // of the whole record, up to and with the terminator
};

enum class RecordParse { Complete, NeedMore, NotSmall };

// Reads the entry record at the start of `bytes` when it is an ordinary
// file whose data section has fewer than `maxChunks` chunks, every length
// within bounds: Complete with `record` filled; NeedMore when the bytes end
// before the record does; NotSmall for anything else (the end, a volume
// switch, the file list, a large section, a damaged record), which is left
// to the archive reader to read and to report.
RecordParse parseSmallEntry(std::span<const std::byte> bytes, std::size_t maxChunks, SmallEntryRecord& record);

// Restores many small files quickly: reads the records of consecutive small
// entries ahead in batches, inflates each batch on a worker while the
// caller writes the files of the batch before, and hands the entries to
// the caller, on the caller's thread, in archive order. Only whole records
// already valid in form are read ahead, so that every fault is met and
// reported by the ordinary reader at the same place as without read-ahead.
class EntryReadAhead {
public:
    using Handle = std::function<void(const ReadAheadEntry& entry, const EntryBatch& batch)>;

    EntryReadAhead(unsigned threads, const std::atomic<bool>& keepGoing);

    // Reads the small entries at the source's position and hands each to
    // `handle`; stops before the first entry that is not small, or when
    // keepGoing turns false. False when there was no small entry to read.
    bool run(ArchiveSource& source, const Handle& handle);

private:
    using Pool = OrderedWorkPool<EntryBatch, ChunkInflater>;

    // Moves small entries from the source into `batch` while it has room;
    // false once it stopped before an entry that is not small.
    bool fillBatch(ArchiveSource& source, EntryBatch& batch);
    bool handleBatch(const EntryBatch& batch, const Handle& handle);
    void dropQueued();
    static void inflateBatch(EntryBatch& batch, ChunkInflater& inflater, const std::atomic<bool>& keepGoing);

    const std::atomic<bool>& keepGoing_;
    const std::size_t capacity_;
    ChunkInflater inflater_; // for a lone short batch, inflated on the caller's thread
    Pool pool_;
    SmallEntryRecord record_;
};

} // namespace ulvex
