/*
 * Turns a slot's settings into a logged-in connection standing in its base folder, and reports
 * which stage stopped it along with the client's message.
 */
#include "backup/ftp_slot_connect.h"

#include "ftp/ftp_client.h"

namespace ulvex {

SlotConnectResult ConnectToSlot(FtpClient& client, const FtpServerSlot& slot)
{
    const std::optional<int> port = ParseFtpPort(slot.port);
    // A port text that does not parse returns before any setting reaches the client, so the client
    // keeps whatever settings it had.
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
