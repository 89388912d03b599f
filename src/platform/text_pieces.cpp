/*
 * Splits text into views of its lines; each view points into the caller's text, which must outlive
 * the result.
 */
#include "platform/text_pieces.h"

namespace ulvex {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // Example: "a\r\nb\n" gives "a" and "b". The CR at index 1 ends "a" and the LF after
            // it is skipped; the LF at index 4 ends "b" and nothing follows. Empty text gives no
            // lines.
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
