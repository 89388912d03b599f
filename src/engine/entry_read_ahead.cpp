/*
 * Finds runs of small file records at the source's position, copies them into batches and inflates
 * the batches on pool workers while the caller handles earlier ones. fillBatch parses each record
 * into the shared record_, copies its payloads into the batch and only then skips the source past
 * it. run keeps up to capacity_ batches in flight and hands their entries to the caller in
 * submission order.
 */
#include "engine/entry_read_ahead.h"

#include "engine/archive_format.h"
#include "engine/archive_source.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ulvex {

namespace {

// Sections of this many chunks or more are inflated chunk by chunk on the
// workers as they are read; only shorter ones are read ahead whole.
constexpr std::size_t SmallSectionChunks = archive::BlockSize / archive::ChunkSize;
// What one batch holds at most: enough files that handing it to a worker
// costs little per file, few enough that memory stays small.
constexpr std::size_t MaxBatchChunks = 32;
constexpr std::size_t MaxBatchInput = 256 * 1024;
constexpr std::size_t MaxBatchEntries = 256;

// No bounds check here: parseSmallEntry first confirms with have() that four bytes remain at `at`.
std::int32_t int32At(std::span<const std::byte> bytes, std::size_t at)
{
    return loadLittleEndian32(bytes.data() + at);
}

} // namespace

void EntryBatch::clear()
{
    entries.clear();
    chunks.clear();
    input.clear();
}

// Raw chunks come from their copied payload in input; inflated ones from their fixed ChunkSize
// slot in output, only outputSize bytes long.
std::span<const std::byte> EntryBatch::data(std::size_t index) const
{
    const ReadAheadChunk& chunk = chunks[index];
    if (chunk.raw)
        return std::span<const std::byte>(input).subspan(chunk.inputOffset, chunk.size);
    return std::span<const std::byte>(output).subspan(index * archive::ChunkSize, chunk.outputSize);
}

RecordParse parseSmallEntry(std::span<const std::byte> bytes, std::size_t maxChunks, SmallEntryRecord& record)
{
    std::size_t at = 0;
    const auto have = [&](std::size_t count) { return bytes.size() - at >= count; };
    if (!have(4))
        return RecordParse::NeedMore;
    const std::int32_t nameLength = int32At(bytes, at);
    at += 4;
    if (nameLength <= 0 || nameLength > archive::MaxNameLength)
        return RecordParse::NotSmall;
    const auto nameSize = static_cast<std::size_t>(nameLength);
    if (!have(nameSize + 8))
        return RecordParse::NeedMore;
    record.name.assign(reinterpret_cast<const char*>(bytes.data() + at), nameSize);
    at += nameSize;
    // The file list and volume switches are left to the archive reader even when well formed.
    if (record.name == archive::FileListName || record.name.starts_with(archive::VolumeSwitchPrefix))
        return RecordParse::NotSmall;
    record.fileDate = int32At(bytes, at);
    at += 4;
    if (std::memcmp(bytes.data() + at, archive::SectionMarker, sizeof archive::SectionMarker) != 0)
        return RecordParse::NotSmall;
    at += sizeof archive::SectionMarker;
    record.chunks.clear();
    constexpr auto MaxLength = static_cast<std::int32_t>(archive::ChunkSize);
    for (;;) {
        if (!have(4))
            return RecordParse::NeedMore;
        const std::int32_t length = int32At(bytes, at);
        const std::size_t lengthOffset = at;
        at += 4;
        if (length == 0)
            break;
        // The check runs before the push, so at most maxChunks - 1 chunks are accepted: with
        // maxChunks 4, a fourth non-zero length gives NotSmall.
        if (length < -MaxLength || length > MaxLength || record.chunks.size() + 1 >= maxChunks)
            return RecordParse::NotSmall;
        const auto size = static_cast<std::size_t>(length < 0 ? -static_cast<std::int64_t>(length) : length);
        if (!have(size))
            return RecordParse::NeedMore;
        at += size;
        record.chunks.push_back({lengthOffset, length});
    }
    // size counts the four-byte zero terminator, so skipping it lands on the next record.
    record.size = at;
    return RecordParse::Complete;
}

// A capacity_ of 2 * threads + 2 (10 with 4 threads) bounds the batches submitted and not yet
// handled; each worker makes its own ChunkInflater.
EntryReadAhead::EntryReadAhead(unsigned threads, const std::atomic<bool>& keepGoing)
    : keepGoing_(keepGoing), capacity_(2 * static_cast<std::size_t>(threads) + 2),
      pool_(threads, capacity_, [] { return std::make_unique<ChunkInflater>(); },
            [&keepGoing](EntryBatch& batch, ChunkInflater& inflater) { inflateBatch(batch, inflater, keepGoing); })
{
}

bool EntryReadAhead::run(ArchiveSource& source, const Handle& handle)
{
    bool any = false;
    bool more = true;
    while (keepGoing_.load()) {
        // This thread is also the consumer, so it submits only while fewer than capacity_ batches
        // are in flight and submit never waits on itself.
        while (more && pool_.inFlight() < capacity_) {
            auto batch = pool_.take();
            batch->clear();
            more = fillBatch(source, *batch);
            // An empty batch means the record at the source is not small: nothing is submitted and
            // filling stops.
            if (batch->entries.empty()) {
                pool_.recycle(std::move(batch));
                more = false;
                break;
            }
            any = true;
            if (!more && pool_.inFlight() == 0) {
                // A short run of small files between large ones: handing it
                // to a worker would cost more than inflating it here.
                inflateBatch(*batch, inflater_, keepGoing_);
                handleBatch(*batch, handle);
                pool_.recycle(std::move(batch));
                return any;
            }
            if (!pool_.submit(std::move(batch)))
                return any;
        }
        if (pool_.inFlight() == 0)
            break;
        auto batch = pool_.next();
        if (!batch)
            break;
        // Batches come back in submission order, so entries reach handle in archive order.
        const bool handled = handleBatch(*batch, handle);
        pool_.recycle(std::move(batch));
        if (!handled)
            break;
    }
    // Waits out and recycles any batch still in flight before run returns.
    dropQueued();
    return any;
}

bool EntryReadAhead::fillBatch(ArchiveSource& source, EntryBatch& batch)
{
    while (batch.entries.size() < MaxBatchEntries) {
        std::span<const std::byte> bytes = source.lookAhead(0);
        RecordParse parsed = parseSmallEntry(bytes, SmallSectionChunks, record_);
        if (parsed == RecordParse::NeedMore) {
            bytes = source.lookAhead(std::numeric_limits<std::size_t>::max());
            parsed = parseSmallEntry(bytes, SmallSectionChunks, record_);
        }
        if (parsed != RecordParse::Complete)
            return false;
        // A full batch is closed and the record stays unconsumed, so the next fillBatch parses it
        // again; the limits apply only to a non-empty batch, so a record above them still gets a
        // batch of its own.
        if (!batch.entries.empty() && (batch.chunks.size() + record_.chunks.size() > MaxBatchChunks ||
                                       batch.input.size() + record_.size > MaxBatchInput))
            return true;
        batch.entries.push_back({record_.name, record_.fileDate, batch.chunks.size(), record_.chunks.size()});
        // Taken before skip, so archiveOffset is each chunk's length field in the archive.
        const std::int64_t recordOffset = source.offset();
        for (const SmallEntryRecord::Chunk& c : record_.chunks) {
            const bool raw = c.length < 0;
            const auto size = static_cast<std::size_t>(raw ? -static_cast<std::int64_t>(c.length) : c.length);
            const auto payload = bytes.subspan(c.lengthOffset + 4, size);
            const std::size_t inputOffset = batch.input.size();
            // Payloads are copied out of the look-ahead span before skip moves the source past the
            // record.
            batch.input.insert(batch.input.end(), payload.begin(), payload.end());
            batch.chunks.push_back(
                {inputOffset, size, raw, recordOffset + static_cast<std::int64_t>(c.lengthOffset), 0, true});
        }
        source.skip(static_cast<std::int64_t>(record_.size));
    }
    return true;
}

bool EntryReadAhead::handleBatch(const EntryBatch& batch, const Handle& handle)
{
    for (const ReadAheadEntry& entry : batch.entries) {
        if (!keepGoing_.load())
            return false;
        handle(entry, batch);
    }
    // Checked again so that a stop during the batch's last entry also ends run.
    return keepGoing_.load();
}

void EntryReadAhead::dropQueued()
{
    while (pool_.inFlight() > 0)
        if (auto batch = pool_.next())
            pool_.recycle(std::move(batch));
        else
            break;
}

void EntryReadAhead::inflateBatch(EntryBatch& batch, ChunkInflater& inflater, const std::atomic<bool>& keepGoing)
{
    // Grown only when too small, and then to at least MaxBatchChunks slots, so a recycled batch is
    // rarely resized.
    if (batch.output.size() < batch.chunks.size() * archive::ChunkSize)
        batch.output.resize(std::max(MaxBatchChunks, batch.chunks.size()) * archive::ChunkSize);
    for (std::size_t i = 0; i < batch.chunks.size(); ++i) {
        ReadAheadChunk& chunk = batch.chunks[i];
        if (chunk.raw)
            continue;
        if (!keepGoing.load())
            return;
        const std::span<const std::byte> payload(batch.input.data() + chunk.inputOffset, chunk.size);
        const std::span<std::byte> out(batch.output.data() + i * archive::ChunkSize, archive::ChunkSize);
        chunk.inflated = inflater.inflate(payload, out, chunk.outputSize);
    }
}

} // namespace ulvex
