#pragma once

// A file descriptor owned by one scope, and writing a whole buffer to one.

#include <string_view>
#include <utility>

namespace ulvex {

// Owns a file descriptor and closes it once. Movable, not copyable.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor now (errors ignored); afterwards it owns none.
    void reset();
    // Closes the descriptor now; false when close reported an error (for a
    // written file: the data may not have reached the disk).
    bool close();

private:
    int fd_ = -1;
};

// Writes every byte of `data`, retrying short and interrupted writes. False
// on the first error.
bool writeAll(int fd, std::string_view data);

} // namespace ulvex
