/*
 * Checks connecting to one configured FTP server slot and the folder, file and free-space listings
 * made over that connection. It also checks ChooseFtpServer, which tries slots in order and keeps
 * the first that connects and enters its base folder. Each test runs its own local test server.
 */
#include "backup/ftp_listings.h"
#include "backup/ftp_server_choice.h"
#include "backup/ftp_slot_connect.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::FtpServerOptions;
using test::FtpTestServer;
using test::SlotFor;

// Hooks whose wait returns at once, so retry pauses cost no time.
FtpRunHooks noWait()
{
    FtpRunHooks hooks;
    hooks.wait = [](int) {};
    return hooks;
}

TEST(FtpSlotConnect, ConnectRule)
{
    FtpTestServer server;
    fs::create_directories(server.home() / "backup" / "sub");
    struct Case {
        const char* what;
        std::string port;
        std::string password;
        std::string baseDir;
        SlotConnectStage stage;
        bool leftOpen;
        const char* folder;
    };
    const std::string port = std::to_string(server.port());
    // A relative base is entered from the server's home. A refused base folder leaves the session
    // open, while a wrong password or a port that is empty or not all digits leaves nothing
    // connected.
    const Case cases[] = {
        {"base folder", port, "secret", "/backup/sub", SlotConnectStage::Connected, true, "/backup/sub"},
        {"relative base", port, "secret", "backup", SlotConnectStage::Connected, true, "/backup"},
        // CWD is sent with an empty argument; this server takes it as its home.
        {"empty base folder", port, "secret", "", SlotConnectStage::Connected, true, "/"},
        {"missing base folder", port, "secret", "/nothere", SlotConnectStage::BaseDirRefused, true, nullptr},
        {"wrong password", port, "wrong", "/backup", SlotConnectStage::NoConnection, false, nullptr},
        {"empty port", "", "secret", "/backup", SlotConnectStage::BadPort, false, nullptr},
        {"non-numeric port", "21x", "secret", "/backup", SlotConnectStage::BadPort, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServerSlot slot = SlotFor(server, "s", c.baseDir);
        slot.port = c.port;
        slot.password = c.password;
        FtpClient client;
        const SlotConnectResult result = ConnectToSlot(client, slot);
        EXPECT_EQ(result.stage, c.stage) << result.message;
        EXPECT_EQ(client.connected(), c.leftOpen);
        if (c.folder) {
            std::string folder;
            ASSERT_TRUE(client.printWorkingDir(folder).ok);
            EXPECT_EQ(folder, c.folder);
        }
    }
}

TEST(FtpListings, FoldersWithPrefixFilesAndSpace)
{
    FtpServerOptions options;
    options.spaceKb = 123456;
    FtpTestServer server(options);
    for (const char* folder : {"F_20240101_10_00", "I_20240102_10_00", "Foo", "f_x", "folder with blank"})
        fs::create_directories(server.home() / "job" / folder);
    std::ofstream(server.home() / "job" / "F_file") << "x";
    std::ofstream(server.home() / "job" / "a b.QBF") << "x";

    FtpClient client;
    FtpProtocolLog log;
    client.setProtocolLog(&log);
    ASSERT_TRUE(ConnectToSlot(client, SlotFor(server, "s", "/job")));

    // The stale entry must be gone afterwards, so a successful listing replaces the output instead
    // of appending to it.
    std::vector<std::string> folders = {"stale"};
    // Prefix F matches by case and only folders: f_x and the file F_file are left out, while Foo
    // is kept.
    ASSERT_TRUE(ListFolders(client, "F", folders, noWait()));
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"F_20240101_10_00", "Foo"}));
    // An empty prefix lists every folder, including the one with a blank in its name.
    ASSERT_TRUE(ListFolders(client, "", folders, noWait()));
    EXPECT_EQ(folders.size(), 5u);

    std::vector<std::string> files;
    ASSERT_TRUE(ListFiles(client, files));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"F_file", "a b.QBF"}));

    // The server reports 123456 KB, and 123456 * 1024 = 126418944 bytes.
    EXPECT_EQ(GetFreeSpace(client), 126418944LL);
    EXPECT_FALSE(log.lines().empty());

    // A failed listing leaves the output as it was.
    client.disconnect();
    EXPECT_FALSE(ListFolders(client, "F", folders, noWait()));
    EXPECT_EQ(folders.size(), 5u);
    EXPECT_FALSE(ListFiles(client, files));
    EXPECT_EQ(files.size(), 2u);
}

TEST(FtpListings, NoSpaceInRepliesGivesMinusOne)
{
    FtpTestServer server;
    FtpClient client;
    ASSERT_TRUE(ConnectToSlot(client, SlotFor(server)));
    // Without a space figure in the replies the result is -1; a client with no log set reports a
    // null protocol log.
    EXPECT_EQ(GetFreeSpace(client), -1);
    EXPECT_EQ(client.protocolLog(), nullptr);
}

TEST(FtpServerChoice, FirstUsableSlotThatConnectsWins)
{
    FtpTestServer server;
    fs::create_directories(server.home() / "backup");
    FtpServerSlots slots;
    slots[0] = SlotFor(server, "one", "/backup");
    slots[0].canBeUsed = false;
    slots[1] = SlotFor(server, "two", "/backup");
    slots[1].password = "wrong";
    slots[2] = SlotFor(server, "three", "/nothere");
    slots[3] = SlotFor(server, "four", "/backup");
    slots[4] = SlotFor(server, "five", "/backup");

    std::vector<std::string> shown;
    FtpRunHooks hooks = noWait();
    hooks.showTarget = [&](std::string_view text) { shown.emplace_back(text); };
    FtpClient client;
    // Slot 0 is skipped without being shown, since it may not be used. Two fails on the password
    // and three on its base folder, so four (index 3) wins and five is never tried.
    const auto chosen = ChooseFtpServer(client, slots, hooks);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, 3);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.currentDir(), "/backup");
    EXPECT_EQ(shown, (std::vector<std::string>{"two...", "three...", "four..."}));

    for (auto& slot : slots)
        slot.port = "";
    client.disconnect();
    // With every port empty no slot connects and the result is empty, leaving the client
    // disconnected.
    EXPECT_FALSE(ChooseFtpServer(client, slots, noWait()).has_value());
    EXPECT_FALSE(client.connected());
}

} // namespace
} // namespace ulvex
