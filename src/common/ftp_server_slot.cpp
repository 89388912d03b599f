#include "common/ftp_server_slot.h"

#include "ftp/ftp_client.h"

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
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

SlotConnectResult ConnectToSlot(FtpClient& client, const FtpServerSlot& slot)
{
    const std::optional<int> port = ParseFtpPort(slot.port);
    if (!port)
        return {SlotConnectStage::BadPort, "Invalid port \"" + slot.port + "\""};

    client.setUser(slot.user);
    client.setPassword(slot.password);
    client.setHost(slot.host);
    client.setPort(*port);
    client.setPassive(slot.passive);
    const FtpResult login = client.connect();
    if (!login || !client.connected())
        return {SlotConnectStage::NoConnection, login.message};

    const FtpResult change = client.changeDir(slot.baseDir);
    if (!change)
        return {SlotConnectStage::BaseDirRefused, change.message};
    return {SlotConnectStage::Connected, {}};
}

} // namespace ulvex
