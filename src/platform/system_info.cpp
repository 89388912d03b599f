#include "platform/system_info.h"

#include "ulvex_version.h"

#include <array>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ulvex {

std::string ComputerName() {
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    return std::string(buffer.data());
}

std::string UserName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    return std::to_string(uid);
}

std::string ProgramVersion() {
    return std::to_string(ULVEX_VERSION_MAJOR) + "." + std::to_string(ULVEX_VERSION_MINOR) + "." +
           std::to_string(ULVEX_VERSION_PATCH) + "." + std::to_string(ULVEX_VERSION_BUILD);
}

} // namespace ulvex
