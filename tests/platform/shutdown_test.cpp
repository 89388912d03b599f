/*
 * Checks that ShutdownWindows runs the shell command named by kShutdownCommandVariable with the
 * requested form as arguments, and that the command's exit status decides success or failure.
 */
#include "platform/shutdown.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

using test::readFile;
using test::ScopedEnv;
using test::TempDir;

TEST(ShutdownWindowsTest, RunsTheConfiguredCommandWithTheRequestedForm) {
    TempDir dir;
    const std::string record = (dir.path() / "shutdown.txt").string();
    ScopedEnv command(kShutdownCommandVariable, "echo \"$0 $*\" >> '" + record + "'");

    EXPECT_TRUE(ShutdownWindows(ewPowerOff));
    EXPECT_TRUE(ShutdownWindows(ewShutdown | ewForce | ewPowerOff));
    // "$0 $*" logs the command word and its arguments, so power-off alone leaves only a trailing
    // space.
    EXPECT_EQ(readFile(record), "poweroff \npoweroff --force\n");
}

TEST(ShutdownWindowsTest, RefusedRequestIsReportedAsFailure) {
    ScopedEnv command(kShutdownCommandVariable, "exit 1");
    EXPECT_FALSE(ShutdownWindows(ewPowerOff));
}

} // namespace
} // namespace ulvex
