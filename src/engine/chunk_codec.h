#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace ulvex {

// Compresses each chunk as a complete zlib stream of its own (15-bit window,
// memory level 8, default strategy). One deflate state is reset between
// chunks, which gives the same bytes as a fresh state per chunk.
class ChunkCompressor {
public:
    enum class Result { Compressed, Raw, Error };

    // level: 0-9, or -1 for zlib's default.
    explicit ChunkCompressor(int level);
    ~ChunkCompressor();
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;

    int level() const { return level_; }

    // Compressed when the whole stream fits into `out` (its size in
    // `outSize`), Raw when it does not, Error when zlib fails.
    Result compress(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
    int level_;
};

// Inflates chunks, each a complete zlib stream, with one reset state.
class ChunkInflater {
public:
    ChunkInflater();
    ~ChunkInflater();
    ChunkInflater(const ChunkInflater&) = delete;
    ChunkInflater& operator=(const ChunkInflater&) = delete;

    // True when `in` is one complete zlib stream whose output fits `out`;
    // `outSize` holds the bytes produced in any case.
    bool inflate(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ulvex
