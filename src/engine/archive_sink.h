#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ulvex {

// Where an archive volume is written: a file (buffered) or a caller's
// stream. Every write reports failure; position() counts the bytes of this
// volume accepted so far.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual bool write(std::span<const std::byte> bytes) = 0;
    virtual std::int64_t position() const = 0;
    // Writes out what is buffered and closes; false when anything failed.
    virtual bool close() = 0;

    bool writeInt32(std::int32_t value);
    bool writeInt64(std::int64_t value);
    // A string: int32 byte count, then the bytes.
    bool writeString(std::string_view text);
};

// Creates the file anew, private to its owner (see
// BufferedFileWriter::createPrivate); nothing when it cannot be created.
std::unique_ptr<ArchiveSink> createFileSink(const std::string& path);
// Writes to `stream` from its start.
std::unique_ptr<ArchiveSink> createStreamSink(std::ostream& stream);

} // namespace ulvex
