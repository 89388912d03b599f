#pragma once

#include <string>
#include <string_view>

namespace ulvex {

// `folder` and `name` joined by one "/" (none added when the folder already
// ends with one or is empty).
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string result(folder);
    if (!result.empty() && result.back() != '/') result += '/';
    result += name;
    return result;
}

} // namespace ulvex
