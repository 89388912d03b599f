/*
 * Cuts the text fields of an FTP server slot to the stored length and turns port text into a
 * checked number.
 */
#include "common/ftp_server_slot.h"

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

std::optional<int> ParseFtpPort(std::string_view text)
{
    int port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be digits: " 21", "+21", "21x" and "0" all give nullopt, while "21"
    // gives 21.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace ulvex
