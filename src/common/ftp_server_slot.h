#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

class IniFile;

inline constexpr int kFtpSlotCount = 5;
inline constexpr std::size_t kFtpSlotTextMax = 100;

// Whether a slot's connections are encrypted (explicit TLS, "AUTH TLS").
// The numbers are the values stored in the settings files.
enum class FtpEncryption {
    None = 0,       // plain FTP, as servers without TLS need
    IfOffered = 1,  // TLS when the server offers it, else plain
    Required = 2,   // TLS or no connection
};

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
    FtpEncryption encryption = FtpEncryption::None;
    // The accepted server's public key: base64 of the SHA-256 of its
    // SubjectPublicKeyInfo. Empty: the certificate is checked against the
    // system's certificate store. Set: only a server with this key is
    // accepted, whatever its certificate's issuer or host name.
    std::string pinnedKey;
};

using FtpServerSlots = std::array<FtpServerSlot, kFtpSlotCount>;

// Every text field cut to 100 characters, as the settings store them.
void CutSlotTexts(FtpServerSlot& slot);

// The stored number of an encryption choice and back. A missing key reads
// as FtpEncryption::None (files from before encryption existed); a value that
// is not one of the choices reads as Required, so a damaged file never sends
// a password in the clear that was meant to be encrypted.
int FtpEncryptionNumber(FtpEncryption encryption);
FtpEncryption FtpEncryptionFromNumber(int number);
FtpEncryption ReadFtpEncryption(const IniFile& ini, std::string_view section, std::string_view key);

// The pinned key when it has the form of a base64 SHA-256 digest, else empty.
std::string ValidPinnedKey(std::string_view text);

// The port text as a number when it is a whole number from 1 to 65535.
std::optional<int> ParseFtpPort(std::string_view text);

} // namespace ulvex
