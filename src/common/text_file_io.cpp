/*
 * Joins lines into one text, ending each line, the last one included, with CR LF.
 */
#include "common/text_file_io.h"

namespace ulvex {

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace ulvex
