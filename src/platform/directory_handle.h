#pragma once

// An open directory stream, closed when the handle goes.

#include <dirent.h>
#include <string>

namespace ulvex {

class DirectoryHandle {
public:
    explicit DirectoryHandle(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~DirectoryHandle()
    {
        if (dir_ != nullptr)
            ::closedir(dir_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    // False when the directory could not be opened (errno tells why).
    explicit operator bool() const { return dir_ != nullptr; }
    DIR* get() const { return dir_; }
    // The next entry ("." and ".." included); null at the end.
    const dirent* next() { return ::readdir(dir_); }
    // The descriptor of the open directory, for the *at() calls.
    int fd() const { return ::dirfd(dir_); }

private:
    DIR* dir_;
};

} // namespace ulvex
