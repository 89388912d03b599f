#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace ulvex {

// A file being written (an archive volume, a restored file): bytes are
// gathered in a caller's block and written out when it is full, at flush()
// and at close(). Every failure is kept: once a write failed, every later
// call reports failure.
class BufferedFileWriter {
public:
    explicit BufferedFileWriter(std::span<std::byte> block) : block_(block) {}
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Creates (or truncates) the file, or opens it to append.
    bool open(const std::string& path, bool append);
    // Creates the file anew, readable and writable by its owner only:
    // whatever stood under the name (a file or a link) is replaced, never
    // written through.
    bool createPrivate(const std::string& path);
    // Takes over a descriptor opened for writing by the caller.
    void attach(int fd);
    bool write(std::span<const std::byte> bytes);
    bool flush();
    // Flushes and closes; false when anything failed.
    bool close();

    // The open descriptor (flushed first), for handlers that use the file.
    int& descriptor();

private:
    bool writeOut(std::span<const std::byte> bytes);

    std::span<std::byte> block_;
    std::size_t used_ = 0;
    int fd_ = -1;
    bool failed_ = false;
};

} // namespace ulvex
