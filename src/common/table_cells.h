#pragma once

#include "common/table.h"
#include "platform/text_pieces.h"

#include <string>
#include <string_view>

namespace ulvex {

// Cell `column` of a job-list row; empty when the row is shorter.
inline const std::string& CellOf(const TableRow& row, std::size_t column)
{
    static const std::string empty;
    return column < row.size() ? row[column] : empty;
}

// `text` without leading and trailing blanks and tabs.
inline std::string TrimBlanks(std::string_view text)
{
    return std::string(trimView(text, kBlanksAndTabs));
}
} // namespace ulvex
