/*
 * Derives the file names of later archive volumes from the first volume's path and a three-digit
 * volume number.
 */
#include "engine/archive_format.h"

namespace ulvex::archive {

std::string volumeDigits(unsigned number)
{
    // Pads with zeros and keeps the last three characters: 7 gives "007", 42 gives "042".
    const std::string text = "00" + std::to_string(number);
    return text.substr(text.size() - 3);
}

std::string volumePath(const std::string& path, std::string_view digits)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    std::string base = path;
    // Only a dot after the last slash starts an extension: "v.1/Week" gives "v.1/Week.002".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.resize(dot);
    base += '.';
    base.append(digits);
    return base;
}

} // namespace ulvex::archive
