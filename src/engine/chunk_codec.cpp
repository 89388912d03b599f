/*
 * Wraps libdeflate to compress chunks, and libdeflate with a zlib fallback to inflate them. Each
 * class keeps its library objects in a State allocated at construction and freed at destruction.
 * compress reports Raw whenever libdeflate returns 0, because the stream did not fit in `out`, and
 * reports Error only when no compressor was allocated. inflate tries libdeflate first; on failure
 * or with no decompressor it redoes the chunk with a zlib stream, which is created on first use
 * and reset before each chunk.
 */
#include "engine/chunk_codec.h"

#include <libdeflate.h>
#include <zlib.h>

namespace ulvex {

namespace {

Bytef* zlibIn(std::span<const std::byte> in)
{
    // zlib's next_in is not const-qualified but is only read.
    return reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
}

} // namespace

struct ChunkCompressor::State {
    libdeflate_compressor* compressor = nullptr;
};

ChunkCompressor::ChunkCompressor(int level) : state_(std::make_unique<State>()), level_(level)
{
    state_->compressor = libdeflate_alloc_compressor(level);
}

ChunkCompressor::~ChunkCompressor()
{
    libdeflate_free_compressor(state_->compressor);
}

ChunkCompressor::Result ChunkCompressor::compress(std::span<const std::byte> in, std::span<std::byte> out,
                                                  std::size_t& outSize)
{
    outSize = 0;
    if (state_->compressor == nullptr)
        return Result::Error;
    outSize = libdeflate_zlib_compress(state_->compressor, in.data(), in.size(), out.data(), out.size());
    // libdeflate returns 0 when the output would exceed out.size(), so an incompressible chunk is
    // stored raw.
    return outSize == 0 ? Result::Raw : Result::Compressed;
}

struct ChunkInflater::State {
    libdeflate_decompressor* decompressor = nullptr;
    z_stream z{};
    bool zlibReady = false;
};

ChunkInflater::ChunkInflater() : state_(std::make_unique<State>())
{
    state_->decompressor = libdeflate_alloc_decompressor();
}

ChunkInflater::~ChunkInflater()
{
    libdeflate_free_decompressor(state_->decompressor);
    if (state_->zlibReady)
        inflateEnd(&state_->z);
}

bool ChunkInflater::inflate(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize)
{
    outSize = 0;
    if (state_->decompressor != nullptr) {
        size_t consumed = 0;
        size_t produced = 0;
        const auto rc = libdeflate_zlib_decompress_ex(state_->decompressor, in.data(), in.size(), out.data(),
                                                      out.size(), &consumed, &produced);
        if (rc == LIBDEFLATE_SUCCESS) {
            outSize = produced;
            return true;
        }
    }
    return inflateWithZlib(in, out, outSize);
}

bool ChunkInflater::inflateWithZlib(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize)
{
    outSize = 0;
    if (!state_->zlibReady)
        state_->zlibReady = inflateInit2(&state_->z, 15) == Z_OK;
    if (!state_->zlibReady || inflateReset(&state_->z) != Z_OK)
        return false;
    z_stream& z = state_->z;
    z.next_in = zlibIn(in);
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::inflate(&z, Z_FINISH);
    // The count of produced bytes is set even when inflate fails, so a damaged stream still
    // reports its partial output.
    outSize = out.size() - z.avail_out;
    return rc == Z_STREAM_END;
}

} // namespace ulvex
