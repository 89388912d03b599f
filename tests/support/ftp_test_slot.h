#pragma once

#include "common/ftp_server_slot.h"
#include "support/ftp_server.h"

#include <string>

namespace ulvex::test {

// A usable server slot for a test server, with `baseDir` as base folder.
inline FtpServerSlot SlotFor(const FtpTestServer& server, std::string name = "local", std::string baseDir = "/")
{
    FtpServerSlot slot;
    slot.name = std::move(name);
    slot.host = "127.0.0.1";
    slot.user = server.options().user;
    slot.password = server.options().password;
    slot.port = std::to_string(server.port());
    slot.baseDir = std::move(baseDir);
    slot.passive = true;
    slot.canBeUsed = true;
    return slot;
}

} // namespace ulvex::test
