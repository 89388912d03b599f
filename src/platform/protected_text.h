#pragma once

// Machine-bound protection of stored passwords. A protected value is
// "ENC1:" followed by the Base64 text of a random nonce and the secretbox
// ciphertext, under a random 32-byte key kept in "machine.key" of the data
// folder (mode 0600, created on first use). Only a process that can read
// that key file can unprotect the value.

#include <optional>
#include <string>
#include <string_view>

namespace ulvex {

inline constexpr std::string_view kProtectedPrefix = "ENC1:";
inline constexpr std::string_view kMachineKeyFileName = "machine.key";

// Protects `plain` with the key of `dataFolder`, creating the key file when
// there is none. An empty text stays empty. nullopt (and `error`) when the
// key file cannot be created or read; nothing is then to be stored.
std::optional<std::string> ProtectText(std::string_view plain, const std::string& dataFolder,
                                       std::string* error = nullptr);

// The plain text of a protected value. A value without the prefix, or one
// that does not decrypt with this machine's key, is a plain or older value
// and comes back unchanged. Never creates the key file.
std::string UnprotectText(std::string_view stored, const std::string& dataFolder);

} // namespace ulvex
