/*
 * Writes archive volumes either to a new file through a buffered writer or to a caller's output
 * stream, behind the ArchiveSink interface. The shared helpers store integers little-endian in
 * fixed widths and write strings as an int32 byte count followed by the bytes. Each sink counts
 * only the bytes it actually accepted as its position. close flushes, and reports any failure that
 * happened along the way.
 */
#include "engine/archive_sink.h"

#include "engine/buffered_file_writer.h"
#include "platform/little_endian.h"

#include <ostream>
#include <vector>

namespace ulvex {

bool ArchiveSink::writeInt32(std::int32_t value)
{
    std::byte bytes[4];
    // The width and byte order are fixed whatever the host's order.
    storeLittleEndian32(bytes, value);
    return write(bytes);
}

bool ArchiveSink::writeInt64(std::int64_t value)
{
    std::byte bytes[8];
    storeLittleEndian64(bytes, value);
    return write(bytes);
}

bool ArchiveSink::writeString(std::string_view text)
{
    // The prefix has the same length-then-bytes layout that readName parses.
    return writeInt32(static_cast<std::int32_t>(text.size())) &&
           write(std::as_bytes(std::span<const char>(text.data(), text.size())));
}

namespace {

class FileSink final : public ArchiveSink {
public:
    // buffer_ is declared before file_, so it already exists when the writer is constructed over
    // it.
    FileSink() : buffer_(BufferSize), file_(buffer_) {}

    bool open(const std::string& path) { return file_.createPrivate(path); }

    bool write(std::span<const std::byte> bytes) override
    {
        if (!file_.write(bytes))
            return false;
        // A failed write leaves position_ unchanged.
        position_ += static_cast<std::int64_t>(bytes.size());
        return true;
    }

    std::int64_t position() const override { return position_; }

    bool close() override { return file_.close(); }

private:
    static constexpr std::size_t BufferSize = 256 * 1024;

    std::vector<std::byte> buffer_;
    BufferedFileWriter file_;
    std::int64_t position_ = 0;
};

class StreamSink final : public ArchiveSink {
public:
    // Writing starts at the stream's beginning; clear resets the stream's state flags after the
    // seek.
    explicit StreamSink(std::ostream& stream) : stream_(stream) { stream_.seekp(0); stream_.clear(); }

    bool write(std::span<const std::byte> bytes) override
    {
        stream_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!stream_)
            return false;
        position_ += static_cast<std::int64_t>(bytes.size());
        return true;
    }

    std::int64_t position() const override { return position_; }

    bool close() override
    {
        stream_.flush();
        return static_cast<bool>(stream_);
    }

private:
    std::ostream& stream_;
    std::int64_t position_ = 0;
};

} // namespace

std::unique_ptr<ArchiveSink> createFileSink(const std::string& path)
{
    auto sink = std::make_unique<FileSink>();
    // A file that cannot be created yields null, and the partly built sink is destroyed.
    if (!sink->open(path))
        return nullptr;
    return sink;
}

std::unique_ptr<ArchiveSink> createStreamSink(std::ostream& stream)
{
    return std::make_unique<StreamSink>(stream);
}

} // namespace ulvex
