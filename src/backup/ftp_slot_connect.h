#pragma once

#include "common/ftp_server_slot.h"

#include <string>

namespace ulvex {

class FtpClient;

enum class SlotConnectStage {
    Connected,       // logged in and in the base folder
    BadPort,         // the port text is not a whole number
    NoConnection,    // the server cannot be reached or refused the login
    BaseDirRefused,  // logged in, but the base folder cannot be entered
};

struct SlotConnectResult {
    SlotConnectStage stage = SlotConnectStage::NoConnection;
    std::string message;

    explicit operator bool() const { return stage == SlotConnectStage::Connected; }
};

// Connects the client to a slot and logs in, then changes to the slot's base
// folder (CWD is sent also for an empty base folder). After a refused base
// folder the connection stays open; callers that go on close it.
SlotConnectResult ConnectToSlot(FtpClient& client, const FtpServerSlot& slot);

} // namespace ulvex
