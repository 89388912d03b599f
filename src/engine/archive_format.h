#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvex::archive {

// The largest piece of a file one chunk stands for, and the largest payload.
inline constexpr std::size_t ChunkSize = 16384;

// Source files are read, and restored files written, in blocks of this
// size; chunks are cut from them.
inline constexpr std::size_t BlockSize = 256 * 1024;

// Data sections begin with the letters "EC2" and a zero byte.
inline constexpr unsigned char SectionMarker[4] = {0x45, 0x43, 0x32, 0x00};

// Entry names with a meaning of their own.
inline constexpr std::string_view FileListName = "FILE:LIST";
inline constexpr std::string_view VolumeSwitchPrefix = "NEXT:DISK";

// A writer stops adding chunks to a volume once its position reaches
// MaxSize less this reserve (a chunk, a Terminator and a switch record).
inline constexpr std::int64_t VolumeReserve = 16484;

// Bounds a reader applies to stored lengths.
inline constexpr std::int32_t MaxNameLength = 65535;
inline constexpr std::uint16_t MaxVolumeNumber = 999;
// A stored file list larger than this, or with more names, is not believed:
// a few kilobytes of compressed newlines would otherwise fill the memory.
inline constexpr std::size_t MaxStoredListBytes = 256u << 20;
inline constexpr std::size_t MaxStoredListNames = 4u << 20;

// Three-digit form of a volume number: 2 gives "002".
std::string volumeDigits(unsigned number);

// The path of a later volume: the extension of `path` replaced by "." and
// the digits (Week.QBU with "002" gives Week.002). A path without an
// extension gets one.
std::string volumePath(const std::string& path, std::string_view digits);

} // namespace ulvex::archive
