/*
 * Tests RunAndWait, which starts a program with a command line and waits for it to end. The
 * program runs in its own folder. The tests cover its exit code, -1 when it cannot start, a folder
 * error when its folder cannot be entered, and 128 plus the signal number when a signal ends it.
 * Only the standard descriptors reach it, the caller's working folder stays the same, and the
 * owner's callback runs while waiting. Also covers WaitWithMessages on an eventfd and the quoting
 * rules of SplitParameters.
 */
#include "platform/process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// A small shell program written into `dir`, made executable.
fs::path WriteProgram(const TempDir& dir, std::string_view relative, std::string_view body) {
    // The shell line makes the text file runnable as a program.
    fs::path program = dir.write(relative, std::string("#!/bin/sh\n") + std::string(body) + "\n");
    // Replaces the mode with owner read, write and execute.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
    return program;
}

class RunAndWaitTest : public ::testing::Test {
protected:
    // The program runs in its own folder; this catches that folder being left as the test
    // process's working folder.
    void TearDown() override { EXPECT_EQ(fs::current_path(), startFolder_) << "the caller's working folder changed"; }

    TempDir dir_;
    fs::path startFolder_ = fs::current_path();
};

TEST_F(RunAndWaitTest, GivesTheProgramsExitCode) {
    const fs::path program = WriteProgram(dir_, "bin/three", "exit 3");
    const RunResult result = RunAndWait(program.string(), "");
    EXPECT_FALSE(result.folderError);
    EXPECT_EQ(result.exitCode, 3);
}

TEST_F(RunAndWaitTest, ProgramRunsInItsOwnFolderWithItsParameters) {
    const fs::path program =
        WriteProgram(dir_, "tools/echo args", "pwd > where.txt\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt");
    // The double blank adds no argument, and the quoted empty string becomes one empty argument,
    // shown as [].
    const RunResult result = RunAndWait(program.string(), R"(/install "two words"  -x "")");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(dir_.path() / "tools/where.txt"), (dir_.path() / "tools").string() + "\n");
    EXPECT_EQ(readFile(dir_.path() / "tools/args.txt"), "[/install]\n[two words]\n[-x]\n[]\n");
}

TEST_F(RunAndWaitTest, ProgramsThatCannotStartGiveMinusOne) {
    dir_.write("bin/plain.txt", "not a program");
    const std::string longName = "bin/" + std::string(kMaxCommandLength + 1, 'p');
    WriteProgram(dir_, "bin/marker", "touch ran.txt");
    struct Case {
        std::string path;
        std::string parameters;
    } cases[] = {
        {(dir_.path() / "bin/missing").string(), ""},
        {(dir_.path() / "bin/plain.txt").string(), ""},
        {(dir_.path() / "bin/").string(), ""},
        {(dir_.path() / "bin/marker").string(), std::string(kMaxCommandLength, 'a')},
    };
    for (const Case& c : cases) {
        const RunResult result = RunAndWait(c.path, c.parameters);
        EXPECT_EQ(result.exitCode, -1) << c.path;
        EXPECT_FALSE(result.folderError) << c.path;
    }
    // The marker program touches ran.txt in its folder, so the file's absence shows it was never
    // started.
    EXPECT_FALSE(fs::exists(dir_.path() / "bin/ran.txt")) << "an over-long command line was run";
}

TEST_F(RunAndWaitTest, FolderThatCannotBeEnteredIsAnError) {
    // The folder "nowhere" does not exist, so it cannot be entered.
    const RunResult result = RunAndWait((dir_.path() / "nowhere/prog").string(), "");
    EXPECT_TRUE(result.folderError);
    EXPECT_EQ(result.exitCode, -1);
}

TEST_F(RunAndWaitTest, SignalEndingTheProgramIsNotSuccess) {
    const fs::path program = WriteProgram(dir_, "bin/killed", "kill -TERM $$");
    // SIGTERM is 15 on Linux, so the program's exit code is 143.
    EXPECT_EQ(RunAndWait(program.string(), "").exitCode, 128 + SIGTERM);
}

TEST_F(RunAndWaitTest, OnlyStandardDescriptorsAreInherited) {
    int pipeEnds[2];
    // Without close-on-exec, this descriptor would reach the child unless RunAndWait closes it;
    // the script exits 9 if the write end is open there.
    ASSERT_EQ(::pipe(pipeEnds), 0); // without close-on-exec
    const fs::path program =
        WriteProgram(dir_, "bin/fds", "if [ -e /proc/self/fd/" + std::to_string(pipeEnds[1]) + " ]; then exit 9; fi");
    const int exitCode = RunAndWait(program.string(), "").exitCode;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(RunAndWaitTest, OwnersWorkRunsWhileWaiting) {
    const fs::path program = WriteProgram(dir_, "bin/slow", "sleep 0.4");
    int runs = 0;
    // The program sleeps 0.4 seconds, and the callback must run at least twice during that wait.
    EXPECT_EQ(RunAndWait(program.string(), "", [&] { ++runs; }).exitCode, 0);
    EXPECT_GE(runs, 2);
}

TEST(WaitWithMessagesTest, ReturnsWhenSignalledFromAnotherThread) {
    const int event = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    int runs = 0;
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(event, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    // The write 200 ms later wakes the wait, which then gives true.
    EXPECT_TRUE(WaitWithMessages(event, [&] { ++runs; }));
    signaller.join();
    ::close(event);
    EXPECT_GE(runs, 1);
}

TEST(WaitWithMessagesTest, FailsOnAClosedDescriptor) {
    const int event = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    ::close(event);
    // Waiting on a descriptor that has been closed gives false at once, not a hang.
    EXPECT_FALSE(WaitWithMessages(event));
}

TEST(SplitParametersTest, BlanksSeparateAndQuotesGroup) {
    const struct {
        std::string text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"/install /silent", {"/install", "/silent"}},
        {"  a\t b  ", {"a", "b"}},
        {R"("C:/My Files/x" y)", {"C:/My Files/x", "y"}},
        {R"(pre"fix and"post)", {"prefix andpost"}},
        {R"("")", {""}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("unterminated quote)", {"unterminated quote"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitParameters(c.text), c.arguments) << c.text;
}

} // namespace
} // namespace ulvex
