/*
 * Compares ComputerName and UserName with the host name and the effective user's account name read
 * from the system, and pins ProgramVersion to one string.
 */
#include "platform/system_info.h"

#include "ulvex_version.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace ulvex {
namespace {

TEST(SystemInfoTest, NamesAndVersion) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(ComputerName(), host);

    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(UserName(), account->pw_name);

    EXPECT_EQ(ProgramVersion(), "1.7.3.0");
}

} // namespace
} // namespace ulvex
