/*
 * Creates a private temporary file with a unique name under $TMPDIR or /tmp, writes the given
 * content and returns its path, removing the file if the write or close fails.
 */
#include "platform/temp_file.h"

#include "platform/file_descriptor.h"

#include <cstdlib>
#include <unistd.h>

#include <vector>

namespace ulvex {

std::string tempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? std::string(tmp) : std::string("/tmp");
}

std::optional<std::string> writeTempFile(std::string_view prefix, std::string_view suffix,
                                         std::string_view content)
{
    std::string templ = tempFolder();
    // tempFolder never returns empty text, so back() always has a character to check.
    if (templ.back() != '/')
        templ += '/';
    // Example: prefix "job", suffix ".txt" and no TMPDIR give /tmp/jobXXXXXX.txt, and mkstemps
    // replaces the six X's in place.
    templ.append(prefix).append("XXXXXX").append(suffix);
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // mkstemps needs a writable, NUL-terminated buffer and the suffix length to find the X's in
    // front of the suffix.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return std::nullopt;
    const bool written = writeAll(fd, content);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(name.data());
        return std::nullopt;
    }
    return std::string(name.data());
}

} // namespace ulvex
