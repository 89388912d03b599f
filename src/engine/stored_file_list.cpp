/*
 * Writes and splits one line of an archive's stored file list, "path TAB date = size". Parsing
 * searches from the end, so a path may itself hold TABs and '=' signs. For example
 * "a=b\tc\t123=45" gives path "a=b\tc", date 123, size "45".
 */
#include "engine/stored_file_list.h"

#include <charconv>

namespace ulvex {

std::string FormatStoredFileListLine(std::string_view path, DosDateTime modified, std::int64_t size)
{
    std::string line(path);
    line += '\t';
    line += std::to_string(modified);
    line += '=';
    line += std::to_string(size);
    return line;
}

std::optional<StoredFileListLine> ParseStoredFileListLine(std::string_view line)
{
    const auto tab = line.rfind('\t');
    const auto eq = line.rfind('=');
    if (tab == std::string_view::npos || eq == std::string_view::npos || eq < tab)
        return std::nullopt;
    StoredFileListLine parts;
    parts.path = line.substr(0, tab);
    parts.size = line.substr(eq + 1);
    const std::string_view date = line.substr(tab + 1, eq - tab - 1);
    DosDateTime value = 0;
    // A date that is empty, not a number or followed by other text leaves modified empty, yet the
    // line still parses. All fields are views into line and live only as long as it does.
    const auto [end, error] = std::from_chars(date.data(), date.data() + date.size(), value);
    if (error == std::errc{} && end == date.data() + date.size())
        parts.modified = value;
    return parts;
}

} // namespace ulvex
