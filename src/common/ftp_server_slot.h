#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

class FtpClient;

inline constexpr int kFtpSlotCount = 5;
inline constexpr std::size_t kFtpSlotTextMax = 100;

// One FTP server an FTP backup may go to. Slots are tried in order 1 to 5.
struct FtpServerSlot {
    std::string name;
    std::string host;
    std::string user;
    std::string password; // plain; the settings files hold it protected
    std::string port;     // decimal text; empty or non-numeric never connects
    std::string baseDir;  // entered after each login
    bool passive = false;
    bool canBeUsed = false;
};

using FtpServerSlots = std::array<FtpServerSlot, kFtpSlotCount>;

// Every text field cut to 100 characters, as the settings store them.
void CutSlotTexts(FtpServerSlot& slot);

// The port text as a number when it is a whole number from 1 to 65535.
std::optional<int> ParseFtpPort(std::string_view text);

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
