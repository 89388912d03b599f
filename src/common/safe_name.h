#pragma once

#include <string>
#include <string_view>

namespace ulvex {

// `text` with every byte other than 0-9, A-Z and a-z replaced by "_", for
// use in file and folder names: "Backup Server #1" gives "Backup_Server__1".
std::string SafeName(std::string_view text);

} // namespace ulvex
