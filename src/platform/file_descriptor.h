#pragma once

// A file descriptor owned by one scope, and writing a whole buffer to one.

#include <string_view>

namespace ulvex {

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor now; false when close reported an error (for a
    // written file: the data may not have reached the disk).
    bool close();

private:
    int fd_;
};

// Writes every byte of `data`, retrying short and interrupted writes. False
// on the first error.
bool writeAll(int fd, std::string_view data);

} // namespace ulvex
