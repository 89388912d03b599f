/*
 * Gathers the chunks of a data section into batches of ChunksPerBatch slots, chunk i's payload and
 * inflated data both at i * ChunkSize, and inflates full batches on pool workers. The caller
 * alternates reserve and commit, then calls finish for the section; filling_ is the batch being
 * filled, and commit and finish deliver finished batches in submission order.
 */
#include "engine/inflate_pipeline.h"

#include "engine/archive_format.h"

namespace ulvex {

namespace {

constexpr std::size_t ChunksPerBatch = archive::BlockSize / archive::ChunkSize;

} // namespace

InflatePipeline::InflatePipeline(unsigned threads, const std::atomic<bool>& keepGoing)
    : keepGoing_(keepGoing), capacity_(2 * static_cast<std::size_t>(threads) + 2),
      pool_(threads, capacity_, [] { return std::make_unique<ChunkInflater>(); },
            [&keepGoing](InflateBatch& batch, ChunkInflater& inflater) { inflateBatch(batch, inflater, keepGoing); })
{
}

std::span<std::byte> InflatePipeline::reserve(std::size_t size, bool raw, std::int64_t archiveOffset)
{
    // Full-size input and output let any slot take a whole chunk; a reserve without commit leaves
    // its slot to the next reserve.
    if (!filling_) {
        filling_ = pool_.take();
        filling_->chunks.clear();
        filling_->input.resize(ChunksPerBatch * archive::ChunkSize);
        filling_->output.resize(ChunksPerBatch * archive::ChunkSize);
    }
    const std::size_t index = filling_->chunks.size();
    reserved_ = Chunk{size, raw, archiveOffset, 0, true};
    return std::span<std::byte>(filling_->input).subspan(index * archive::ChunkSize, size);
}

bool InflatePipeline::commit(const Deliver& deliver)
{
    filling_->chunks.push_back(reserved_);
    if (filling_->chunks.size() == ChunksPerBatch) {
        // The caller is also the consumer: make room before submitting.
        if (pool_.inFlight() >= capacity_ && !deliverOne(deliver))
            return false;
        if (!pool_.submit(std::move(filling_)))
            return false;
    }
    // Delivers only batches already done, never waiting, so reading goes on while workers inflate.
    while (auto batch = pool_.nextIfReady()) {
        const bool ok = deliverBatch(*batch, deliver);
        pool_.recycle(std::move(batch));
        if (!ok) {
            dropQueued();
            return false;
        }
    }
    return true;
}

bool InflatePipeline::finish(const Deliver& deliver)
{
    if (filling_ && !filling_->chunks.empty()) {
        // With nothing in flight a partial batch is inflated here; clearing its chunks keeps
        // filling_ for the next section.
        if (pool_.inFlight() == 0) {
            inflateBatch(*filling_, inflater_, keepGoing_);
            const bool ok = deliverBatch(*filling_, deliver);
            filling_->chunks.clear();
            return ok;
        }
        if (pool_.inFlight() >= capacity_ && !deliverOne(deliver))
            return false;
        // Otherwise it is submitted so that it is delivered after the earlier batches.
        if (!pool_.submit(std::move(filling_)))
            return false;
    }
    while (pool_.inFlight() > 0)
        if (!deliverOne(deliver))
            return false;
    return true;
}

bool InflatePipeline::deliverOne(const Deliver& deliver)
{
    auto batch = pool_.next();
    // Nothing comes back once the pool is stopped.
    if (!batch)
        return false;
    const bool ok = deliverBatch(*batch, deliver);
    pool_.recycle(std::move(batch));
    if (!ok)
        dropQueued();
    return ok;
}

void InflatePipeline::dropQueued()
{
    // Committed chunks of the batch being filled are dropped too.
    if (filling_)
        filling_->chunks.clear();
    while (pool_.inFlight() > 0)
        if (auto batch = pool_.next())
            pool_.recycle(std::move(batch));
        else
            break;
}

bool InflatePipeline::deliverBatch(InflateBatch& batch, const Deliver& deliver)
{
    for (std::size_t i = 0; i < batch.chunks.size(); ++i) {
        if (!keepGoing_.load())
            return false;
        const Chunk& chunk = batch.chunks[i];
        // Raw payloads are delivered from input at their stored size, inflated data from output at
        // outputSize.
        const std::vector<std::byte>& from = chunk.raw ? batch.input : batch.output;
        const std::size_t size = chunk.raw ? chunk.size : chunk.outputSize;
        if (!deliver(chunk, std::span<const std::byte>(from).subspan(i * archive::ChunkSize, size)))
            return false;
    }
    return true;
}

void InflatePipeline::inflateBatch(InflateBatch& batch, ChunkInflater& inflater, const std::atomic<bool>& keepGoing)
{
    for (std::size_t i = 0; i < batch.chunks.size(); ++i) {
        Chunk& chunk = batch.chunks[i];
        if (chunk.raw)
            continue;
        if (!keepGoing.load())
            return;
        const std::span<const std::byte> payload(batch.input.data() + i * archive::ChunkSize, chunk.size);
        const std::span<std::byte> out(batch.output.data() + i * archive::ChunkSize, archive::ChunkSize);
        chunk.inflated = inflater.inflate(payload, out, chunk.outputSize);
    }
}

} // namespace ulvex
