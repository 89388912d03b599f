#pragma once

#include "common/table.h"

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
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace ulvex
