#pragma once

// Whole numbers as little-endian bytes, the byte order of every stored record
// and of the status link. `Byte` is std::byte, unsigned char or std::uint8_t.

#include <cstddef>
#include <cstdint>

namespace ulvex {

template <typename Byte>
void storeLittleEndian32(Byte* out, std::int32_t value)
{
    static_assert(sizeof(Byte) == 1);
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<Byte>((v >> (8 * i)) & 0xFF);
}

template <typename Byte>
void storeLittleEndian64(Byte* out, std::int64_t value)
{
    static_assert(sizeof(Byte) == 1);
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<Byte>((v >> (8 * i)) & 0xFF);
}

template <typename Byte>
std::int32_t loadLittleEndian32(const Byte* in)
{
    static_assert(sizeof(Byte) == 1);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint32_t>(in[i]);
    return static_cast<std::int32_t>(v);
}

template <typename Byte>
std::int64_t loadLittleEndian64(const Byte* in)
{
    static_assert(sizeof(Byte) == 1);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint64_t>(in[i]);
    return static_cast<std::int64_t>(v);
}

} // namespace ulvex
