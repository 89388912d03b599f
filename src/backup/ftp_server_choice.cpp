/*
 * Picks the first usable slot whose connection logs in and enters its base folder.
 */
#include "backup/ftp_server_choice.h"

#include "ftp/ftp_client.h"

namespace ulvex {

std::optional<int> ChooseFtpServer(FtpClient& client, const FtpServerSlots& slots, const FtpRunHooks& hooks)
{
    hooks.status("Connecting to FTP-server...");
    for (int i = 0; i < kFtpSlotCount; ++i) {
        const FtpServerSlot& slot = slots[static_cast<std::size_t>(i)];
        if (!slot.canBeUsed)
            continue;
        hooks.target(slot.name + "...");
        if (ConnectToSlot(client, slot))
            return i;
        // A slot refused at its base folder leaves the connection open, so it is closed before the
        // next slot is tried.
        if (client.connected())
            client.disconnect();
    }
    return std::nullopt;
}

} // namespace ulvex
