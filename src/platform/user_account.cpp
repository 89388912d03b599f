/*
 * Looks up the effective user's password-database entry and derives the home folder from it,
 * preferring $HOME.
 */
#include "platform/user_account.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ulvex {

std::optional<UserAccount> currentUserAccount()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when no entry exists, so that case also gives no
    // value.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    UserAccount account;
    // A null field leaves the matching member empty.
    if (found->pw_name != nullptr)
        account.name = found->pw_name;
    if (found->pw_dir != nullptr)
        account.home = found->pw_dir;
    return account;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const auto account = currentUserAccount())
        return account->home;
    return {};
}

} // namespace ulvex
