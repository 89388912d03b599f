/*
 * Writes and reads signed 32- and 64-bit integers as little-endian bytes one at a time, so neither
 * host byte order nor alignment matters; values pass through the unsigned type so that shifts are
 * defined for negative numbers.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulvex {

inline void storeLittleEndian32(std::byte* out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

inline void storeLittleEndian64(std::byte* out, std::int64_t value)
{
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

inline std::int32_t loadLittleEndian32(const std::byte* in)
{
    std::uint32_t v = 0;
    // Goes from the last byte down: bytes 04 03 02 01 load as 0x01020304.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint32_t>(in[i]);
    return static_cast<std::int32_t>(v);
}

inline std::int64_t loadLittleEndian64(const std::byte* in)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint64_t>(in[i]);
    return static_cast<std::int64_t>(v);
}

} // namespace ulvex
