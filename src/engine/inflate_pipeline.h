#pragma once

#include "engine/chunk_codec.h"
#include "engine/ordered_work_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ulvex {

// Chunks of a data section read from an archive, inflated together.
struct InflateBatch {
    struct Chunk {
        std::size_t size = 0;          // payload bytes, at index * ChunkSize of `input`
        bool raw = false;              // stored as it was, not compressed
        std::int64_t archiveOffset = 0; // of the chunk's length field
        std::size_t outputSize = 0;    // at index * ChunkSize of `output`
        bool inflated = true;
    };
    std::vector<Chunk> chunks;
    std::vector<std::byte> input;
    std::vector<std::byte> output;
};

// Inflates the chunks of data sections on worker threads while the caller
// goes on reading the archive, and hands each chunk's data back to the
// caller, on the caller's thread, in archive order. A section of few chunks
// is inflated on the caller's thread (handing it over would cost more than
// it gains). `keepGoing` turning false stops the workers within one chunk.
class InflatePipeline {
public:
    using Chunk = InflateBatch::Chunk;
    // Takes one chunk's data; false stops the section (the run has failed
    // or been stopped).
    using Deliver = std::function<bool(const Chunk& chunk, std::span<const std::byte> data)>;

    InflatePipeline(unsigned threads, const std::atomic<bool>& keepGoing);

    // Room for the next chunk's payload; the caller reads it there, then
    // calls commit(). A chunk reserved and not committed is left out.
    std::span<std::byte> reserve(std::size_t size, bool raw, std::int64_t archiveOffset);
    // Queues the reserved chunk and delivers the chunks that are ready;
    // false once a delivery stopped the section.
    bool commit(const Deliver& deliver);
    // Delivers every queued chunk; false when a delivery stopped the
    // section. After a stop the rest is dropped.
    bool finish(const Deliver& deliver);

private:
    using Pool = OrderedWorkPool<InflateBatch, ChunkInflater>;

    bool deliverBatch(InflateBatch& batch, const Deliver& deliver);
    bool deliverOne(const Deliver& deliver); // waits for the oldest batch
    void dropQueued();
    static void inflateBatch(InflateBatch& batch, ChunkInflater& inflater, const std::atomic<bool>& keepGoing);

    const std::atomic<bool>& keepGoing_;
    const std::size_t capacity_;
    ChunkInflater inflater_; // for sections inflated on the caller's thread
    Pool pool_;
    std::unique_ptr<InflateBatch> filling_;
    Chunk reserved_;
};

} // namespace ulvex
