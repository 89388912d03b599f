#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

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

} // namespace ulvex
