#include "engine/archive_sink.h"

#include "engine/little_endian.h"

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace ulvex {

bool ArchiveSink::writeInt32(std::int32_t value)
{
    std::byte bytes[4];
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
    return writeInt32(static_cast<std::int32_t>(text.size())) &&
           write(std::as_bytes(std::span<const char>(text.data(), text.size())));
}

namespace {

class FileSink final : public ArchiveSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(BufferSize); }
    ~FileSink() override { close(); }

    bool write(std::span<const std::byte> bytes) override
    {
        if (failed_ || fd_ < 0)
            return false;
        position_ += static_cast<std::int64_t>(bytes.size());
        if (buffer_.size() + bytes.size() > BufferSize && !flush())
            return false;
        if (bytes.size() >= BufferSize)
            return writeOut(bytes);
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }

    std::int64_t position() const override { return position_; }

    bool close() override
    {
        if (fd_ < 0)
            return !failed_;
        flush();
        if (::close(fd_) != 0)
            failed_ = true;
        fd_ = -1;
        return !failed_;
    }

private:
    static constexpr std::size_t BufferSize = 256 * 1024;

    bool flush()
    {
        const bool ok = writeOut(buffer_);
        buffer_.clear();
        return ok;
    }

    bool writeOut(std::span<const std::byte> bytes)
    {
        while (!bytes.empty() && !failed_) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failed_ = true;
            else
                bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return !failed_;
    }

    int fd_;
    bool failed_ = false;
    std::int64_t position_ = 0;
    std::vector<std::byte> buffer_;
};

class StreamSink final : public ArchiveSink {
public:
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::make_unique<FileSink>(fd);
}

std::unique_ptr<ArchiveSink> createStreamSink(std::ostream& stream)
{
    return std::make_unique<StreamSink>(stream);
}

} // namespace ulvex
