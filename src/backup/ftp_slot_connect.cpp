#include "backup/ftp_slot_connect.h"

#include "ftp/ftp_client.h"

namespace ulvex {
namespace {

FtpTls tlsFor(FtpEncryption encryption)
{
    switch (encryption) {
    case FtpEncryption::IfOffered:
        return FtpTls::IfOffered;
    case FtpEncryption::Required:
        return FtpTls::Required;
    case FtpEncryption::None:
        break;
    }
    return FtpTls::Off;
}

} // namespace

void ApplySlotSecurity(FtpClient& client, const FtpServerSlot& slot)
{
    client.setTls(tlsFor(slot.encryption));
    client.setPinnedPublicKey(slot.encryption == FtpEncryption::None ? std::string() : slot.pinnedKey);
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
    ApplySlotSecurity(client, slot);
    const FtpResult login = client.connect();
    if (!login || !client.connected())
        return {SlotConnectStage::NoConnection, login.message};

    const FtpResult change = client.changeDir(slot.baseDir);
    if (!change)
        return {SlotConnectStage::BaseDirRefused, change.message};
    return {SlotConnectStage::Connected, {}};
}

} // namespace ulvex
