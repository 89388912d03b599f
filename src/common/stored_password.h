#pragma once

// Passwords in the settings files: written in the protected form, read back
// from it or from the scrambled form of older files.

#include "common/ini_file.h"

#include <string>
#include <string_view>

namespace ulvex {

// Writes `plain` protected (see platform/protected_text.h) as the value of
// `key`. When it cannot be protected the value is written empty and
// `firstError`, when still empty, tells why.
void WriteProtectedValue(IniFile& ini, std::string_view section, std::string_view key,
                         std::string_view plain, const std::string& dataFolder,
                         std::string& firstError);

// The plain text of a stored password: a protected value is unprotected; any
// other value is an older scrambled one (UnscrambleText).
std::string ReadStoredPassword(const IniFile& ini, std::string_view section, std::string_view key,
                               const std::string& dataFolder);

} // namespace ulvex
