#include "common/ftp_server_slot.h"

#include "common/ini_file.h"

#include <charconv>

namespace ulvex {
namespace {

void cut(std::string& text)
{
    if (text.size() > kFtpSlotTextMax)
        text.resize(kFtpSlotTextMax);
}

} // namespace

void CutSlotTexts(FtpServerSlot& slot)
{
    for (std::string* text : {&slot.name, &slot.host, &slot.user, &slot.password, &slot.port, &slot.baseDir})
        cut(*text);
}

int FtpEncryptionNumber(FtpEncryption encryption) { return static_cast<int>(encryption); }

FtpEncryption FtpEncryptionFromNumber(int number)
{
    switch (number) {
    case 0:
        return FtpEncryption::None;
    case 1:
        return FtpEncryption::IfOffered;
    default:
        return FtpEncryption::Required;
    }
}

FtpEncryption ReadFtpEncryption(const IniFile& ini, std::string_view section, std::string_view key)
{
    if (!ini.hasKey(section, key))
        return FtpEncryption::None;
    return FtpEncryptionFromNumber(ini.readInt(section, key, -1));
}

std::string ValidPinnedKey(std::string_view text)
{
    // 32 bytes in base64: 43 characters of the alphabet and one "=".
    constexpr std::size_t kDigestChars = 44;
    if (text.size() != kDigestChars || text.back() != '=')
        return {};
    for (char c : text.substr(0, kDigestChars - 1)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok)
            return {};
    }
    return std::string(text);
}

std::optional<int> ParseFtpPort(std::string_view text)
{
    int port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace ulvex
