#include "engine/chunk_codec.h"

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
    z_stream z{};
    bool ready = false;
};

ChunkCompressor::ChunkCompressor(int level) : state_(std::make_unique<State>()), level_(level)
{
    state_->ready = deflateInit2(&state_->z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ChunkCompressor::~ChunkCompressor()
{
    if (state_->ready)
        deflateEnd(&state_->z);
}

ChunkCompressor::Result ChunkCompressor::compress(std::span<const std::byte> in, std::span<std::byte> out,
                                                  std::size_t& outSize)
{
    outSize = 0;
    if (!state_->ready || deflateReset(&state_->z) != Z_OK)
        return Result::Error;
    z_stream& z = state_->z;
    z.next_in = zlibIn(in);
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    outSize = out.size() - z.avail_out;
    if (rc == Z_STREAM_END)
        return Result::Compressed;
    if (rc == Z_OK || rc == Z_BUF_ERROR)
        return Result::Raw;
    return Result::Error;
}

struct ChunkInflater::State {
    z_stream z{};
    bool ready = false;
};

ChunkInflater::ChunkInflater() : state_(std::make_unique<State>())
{
    state_->ready = inflateInit2(&state_->z, 15) == Z_OK;
}

ChunkInflater::~ChunkInflater()
{
    if (state_->ready)
        inflateEnd(&state_->z);
}

bool ChunkInflater::inflate(std::span<const std::byte> in, std::span<std::byte> out, std::size_t& outSize)
{
    outSize = 0;
    if (!state_->ready || inflateReset(&state_->z) != Z_OK)
        return false;
    z_stream& z = state_->z;
    z.next_in = zlibIn(in);
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::inflate(&z, Z_FINISH);
    outSize = out.size() - z.avail_out;
    return rc == Z_STREAM_END;
}

} // namespace ulvex
