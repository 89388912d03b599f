#pragma once

#include "engine/text_trim.h"

#include <string>

namespace ulvex {

// The " /s" mark of a file-list entry: a blank, '/', lower-case 's' at the
// end of the entry once trailing blanks are gone. "/s" inside a path (/srv,
// /home/sam) is no mark. True when the mark is there; `mask` receives the
// entry without it (trimmed), or the whole entry.
inline bool splitSubfolderMark(const std::string& entry, std::string& mask)
{
    const std::string t = trimmedRight(entry);
    if (t.size() >= 3 && t.compare(t.size() - 3, 3, " /s") == 0) {
        mask = trimmed(std::string_view(t).substr(0, t.size() - 3));
        return true;
    }
    mask = entry;
    return false;
}

} // namespace ulvex
