/*
 * Stores passwords in settings files and reads them back. Writing always goes through ProtectText.
 * Reading picks the decoder by the value's prefix: UnprotectText for protected values and
 * UnscrambleText for anything else, so older scrambled files still load.
 */
#include "common/stored_password.h"

#include "common/text_scrambling.h"
#include "platform/protected_text.h"

#include <optional>

namespace ulvex {

void WriteProtectedValue(IniFile& ini, std::string_view section, std::string_view key,
                         std::string_view plain, const std::string& dataFolder,
                         std::string& firstError)
{
    std::string why;
    const std::optional<std::string> stored = ProtectText(plain, dataFolder, &why);
    // Only the first failure is kept, so a caller writing several passwords reports the earliest
    // cause.
    if (!stored && firstError.empty())
        firstError = "cannot protect a password: " + why;
    ini.writeString(section, key, stored ? *stored : std::string());
}

std::string ReadStoredPassword(const IniFile& ini, std::string_view section, std::string_view key,
                               const std::string& dataFolder)
{
    const std::string stored = ini.readString(section, key);
    if (stored.starts_with(kProtectedPrefix))
        return UnprotectText(stored, dataFolder);
    return UnscrambleText(stored);
}

} // namespace ulvex
