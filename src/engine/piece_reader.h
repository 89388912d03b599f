#pragma once

#include "platform/shared_read.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ulvex {

// Hands out a source file in pieces while reading it in larger blocks (one
// system call per block instead of per piece). A piece is as long as asked
// for unless the file ends; a failed read gives -1 as SharedReadFile does.
class PieceReader {
public:
    PieceReader(SharedReadFile& file, std::span<std::byte> block) : file_(file), block_(block) {}

    std::int64_t read(std::span<std::byte> piece);

private:
    SharedReadFile& file_;
    std::span<std::byte> block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace ulvex
