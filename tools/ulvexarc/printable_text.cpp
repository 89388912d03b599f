/*
 * Escapes each byte below 0x20 and the byte 0x7f so that terminal control bytes print as text;
 * bytes from 0x80 up pass unchanged.
 */
#include "ulvexarc/printable_text.h"

namespace ulvex::tool {

std::string printableText(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            // High nibble, then low: 0x1b gives \x1b.
            shown += hex[byte >> 4];
            shown += hex[byte & 0xf];
        }
    }
    return shown;
}

} // namespace ulvex::tool
