/*
 * Reads a whole file into a string through a descriptor that UniqueFd closes on every return. A
 * missing file or folder is reported apart from other failures, which are described as text with
 * the system error.
 */
#include "platform/whole_file.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {

namespace {

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string errnoText(const std::string& what, const std::filesystem::path& file)
{
    // Reads errno when called, so it must follow the failing system call directly.
    return what + " " + file.string() + ": " + std::strerror(errno);
}

} // namespace

FileReadStatus readWholeFile(const std::filesystem::path& file, std::string& content,
                             std::string* error)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOTDIR means a part of the path is a file rather than a folder, which also counts as
        // missing.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileReadStatus::Missing;
        setError(error, errnoText("cannot open", file));
        return FileReadStatus::Failed;
    }
    struct stat st {};
    // Opening a folder read-only can succeed, so folders are refused here rather than at read().
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        setError(error, "cannot read " + file.string() + ": not a file");
        return FileReadStatus::Failed;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errnoText("cannot read", file));
            return FileReadStatus::Failed;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // The data collects in a local string, so `content` keeps its old value on every failure path.
    content = std::move(data);
    return FileReadStatus::Ok;
}

} // namespace ulvex
