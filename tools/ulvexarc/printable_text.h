#pragma once

#include <string>
#include <string_view>

namespace ulvex::tool {

// `text` safe to print on a terminal: control characters are shown escaped
// ("\n", "\r", "\t", other ones as "\x1b"), so that a name or title read
// from an archive can neither send terminal commands nor fake a line.
std::string printableText(std::string_view text);

} // namespace ulvex::tool
