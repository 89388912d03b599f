#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace ulvex {

// Compresses each chunk as a complete zlib stream of its own (zlib header,
// raw deflate data, Adler-32), with libdeflate. One compressor is reused for
// every chunk; the bytes depend only on the chunk and the level.
class ChunkCompressor {
public:
    enum class Result { Compressed, Raw, Error };

    // level: libdeflate's level, 0-12 (0 stores).
    explicit ChunkCompressor(int level);
    ~ChunkCompressor();
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;

    int level() const { return level_; }

    // Compressed when the whole stream fits into `out` (its size in
    // `outSize`), Raw when it does not, Error when no compressor could be had.
    Result compress(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
    int level_;
};

// Inflates chunks, each a complete zlib stream: libdeflate first, and zlib
// for a stream libdeflate refuses, so that any valid zlib stream restores
// and a damaged one still gives what zlib can make of it.
class ChunkInflater {
public:
    ChunkInflater();
    ~ChunkInflater();
    ChunkInflater(const ChunkInflater&) = delete;
    ChunkInflater& operator=(const ChunkInflater&) = delete;

    // True when `in` begins with one complete zlib stream whose output fits
    // `out`; `outSize` holds the bytes produced in any case.
    bool inflate(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize);

private:
    bool inflateWithZlib(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ulvex
