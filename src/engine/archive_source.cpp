/*
 * Reads archive volumes either from a file descriptor through a 256 KiB buffer or from a caller's
 * input stream, behind the ArchiveSource interface. Integers are read as fixed-width little-endian
 * values through read, so any short read makes them fail. The file source tracks the logical
 * offset separately from the descriptor's position: unread bytes sit in the buffer between begin_
 * and end_. It also supports lookAhead, which tops up the buffer without consuming bytes.
 */
#include "engine/archive_source.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ulvex {

bool ArchiveSource::readInt32(std::int32_t& value)
{
    std::byte bytes[4];
    if (!read(bytes))
        return false;
    value = loadLittleEndian32(bytes);
    return true;
}

bool ArchiveSource::readInt64(std::int64_t& value)
{
    std::byte bytes[8];
    if (!read(bytes))
        return false;
    value = loadLittleEndian64(bytes);
    return true;
}

namespace {

class FileSource final : public ArchiveSource {
public:
    explicit FileSource(int fd) : fd_(fd), buffer_(BufferSize) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool read(std::span<std::byte> bytes) override
    {
        // Bytes are copied out of the buffer, refilling it whenever it is empty. On a short read,
        // offset_ still counts the bytes already delivered.
        while (!bytes.empty()) {
            if (begin_ == end_ && !fill())
                return false;
            const std::size_t n = std::min(bytes.size(), end_ - begin_);
            std::memcpy(bytes.data(), buffer_.data() + begin_, n);
            begin_ += n;
            offset_ += static_cast<std::int64_t>(n);
            bytes = bytes.subspan(n);
        }
        return true;
    }

    bool skip(std::int64_t count) override
    {
        if (count < 0)
            return false;
        const auto buffered = static_cast<std::int64_t>(end_ - begin_);
        // A skip inside the buffered bytes only moves begin_.
        if (count <= buffered) {
            begin_ += static_cast<std::size_t>(count);
            offset_ += count;
            return true;
        }
        struct stat st{};
        // Otherwise the skip is checked against the file size, the buffer is dropped and the
        // descriptor is moved to the absolute offset. For example, at offset 1000 a skip of 500
        // seeks to 1500 if the file holds at least that many bytes.
        if (::fstat(fd_, &st) != 0 || offset_ + count > st.st_size)
            return false;
        offset_ += count;
        begin_ = end_ = 0;
        return ::lseek(fd_, offset_, SEEK_SET) == offset_;
    }

    std::int64_t offset() const override { return offset_; }

    std::span<const std::byte> lookAhead(std::size_t wanted) override
    {
        // At most one buffer's worth can be looked at.
        wanted = std::min(wanted, buffer_.size());
        if (end_ - begin_ < wanted) {
            // Unread bytes are moved to the front so that new data can follow them in the same
            // buffer.
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            while (end_ < wanted) {
                const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break; // the ordinary read meets the end or the fault again
                end_ += static_cast<std::size_t>(n);
            }
        }
        return std::span<const std::byte>(buffer_.data() + begin_, end_ - begin_);
    }

private:
    static constexpr std::size_t BufferSize = 256 * 1024;

    bool fill()
    {
        for (;;) {
            // EINTR retries the read; end of file and other errors both end the read with false.
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
    }

    int fd_;
    std::vector<std::byte> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t offset_ = 0;
};

class StreamSource final : public ArchiveSource {
public:
    explicit StreamSource(std::istream& stream) : stream_(stream) {}

    bool read(std::span<std::byte> bytes) override
    {
        stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The offset grows by the bytes actually read, even when the read falls short.
        offset_ += stream_.gcount();
        return static_cast<std::size_t>(stream_.gcount()) == bytes.size();
    }

    bool skip(std::int64_t count) override
    {
        if (count < 0)
            return false;
        stream_.ignore(static_cast<std::streamsize>(count));
        offset_ += stream_.gcount();
        return stream_.gcount() == count;
    }

    std::int64_t offset() const override { return offset_; }

private:
    std::istream& stream_;
    std::int64_t offset_ = 0;
};

} // namespace

std::unique_ptr<ArchiveSource> createFileSource(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    // Only regular files are accepted, so the size check in skip applies to them.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd);
}

std::unique_ptr<ArchiveSource> createStreamSource(std::istream& stream)
{
    return std::make_unique<StreamSource>(stream);
}

} // namespace ulvex
