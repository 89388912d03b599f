/*
 * Copies pieces out of a block that is refilled from the file whenever begin_ reaches end_.
 */
#include "engine/piece_reader.h"

#include <algorithm>
#include <cstring>

namespace ulvex {

std::int64_t PieceReader::read(std::span<std::byte> piece)
{
    std::size_t filled = 0;
    while (filled < piece.size()) {
        if (begin_ == end_) {
            const std::int64_t n = file_.read(block_);
            // A failure after some bytes were copied returns those bytes; -1 only when none were.
            if (n < 0)
                return filled > 0 ? static_cast<std::int64_t>(filled) : -1;
            // End of file: the piece comes back short.
            if (n == 0)
                break;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(piece.size() - filled, end_ - begin_);
        std::memcpy(piece.data() + filled, block_.data() + begin_, take);
        begin_ += take;
        filled += take;
    }
    return static_cast<std::int64_t>(filled);
}

} // namespace ulvex
