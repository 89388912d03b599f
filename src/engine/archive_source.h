#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

namespace ulvex {

// Where an archive volume is read from: a file (buffered) or a caller's
// stream. Reads are exact: a read that cannot deliver every byte fails.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual bool read(std::span<std::byte> bytes) = 0;
    // Moves forward; fails when that would pass the end.
    virtual bool skip(std::int64_t count) = 0;
    // Offset of the next byte within this volume.
    virtual std::int64_t offset() const = 0;
    // The bytes from the offset on that are already read into memory, after
    // trying to have at least `wanted` of them there (fewer at the end of
    // the volume, or past the source's buffer). They stay valid until the
    // next call; skip() moves past them. Empty for a source without a buffer.
    virtual std::span<const std::byte> lookAhead(std::size_t wanted)
    {
        (void)wanted;
        return {};
    }

    bool readInt32(std::int32_t& value);
    bool readInt64(std::int64_t& value);
};

// Opens the file for shared reading; nothing when it cannot be opened.
std::unique_ptr<ArchiveSource> createFileSource(const std::string& path);
// Reads `stream` from its current position.
std::unique_ptr<ArchiveSource> createStreamSource(std::istream& stream);

} // namespace ulvex
