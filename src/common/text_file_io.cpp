#include "common/text_file_io.h"

#include "common/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {

namespace {

std::string errnoText(const std::string& what, const std::filesystem::path& file)
{
    return what + " " + file.string() + ": " + std::strerror(errno);
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

FileReadStatus readWholeFile(const std::filesystem::path& file, std::string& content,
                             std::string* error)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileReadStatus::Missing;
        setError(error, errnoText("cannot open", file));
        return FileReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        setError(error, "cannot read " + file.string() + ": not a file");
        return FileReadStatus::Failed;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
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
    content = std::move(data);
    return FileReadStatus::Ok;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         std::string* error, FilePermissions permissions)
{
    std::string temp = file.string() + ".XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        setError(error, errnoText("cannot create", temp));
        return false;
    }
    mode_t mode = permissions == FilePermissions::OwnerOnly ? 0600 : 0644;
    struct stat st {};
    if (permissions == FilePermissions::Kept && ::stat(file.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), content) &&
              ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        setError(error, errnoText("cannot write", file));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace ulvex
