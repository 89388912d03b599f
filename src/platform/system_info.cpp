/*
 * Reports the host name, the account name and the program version built from four compile-time
 * numbers.
 */
#include "platform/system_info.h"

#include "platform/user_account.h"

#include "ulvex_version.h"

#include <array>
#include <unistd.h>

namespace ulvex {

std::string ComputerName() {
    std::array<char, 256> buffer{};
    // One byte is held back and the buffer starts zeroed, so the name stays terminated even if
    // gethostname truncates it.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    return std::string(buffer.data());
}

std::string UserName() {
    // Falls back to the numeric effective user id, such as "1000", when the account has no entry
    // or an empty name.
    if (const auto account = currentUserAccount(); account && !account->name.empty()) return account->name;
    return std::to_string(::geteuid());
}

std::string ProgramVersion() {
    return std::to_string(ULVEX_VERSION_MAJOR) + "." + std::to_string(ULVEX_VERSION_MINOR) + "." +
           std::to_string(ULVEX_VERSION_PATCH) + "." + std::to_string(ULVEX_VERSION_BUILD);
}

} // namespace ulvex
