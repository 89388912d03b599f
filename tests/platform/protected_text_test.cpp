#include "platform/protected_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

TEST(ProtectedText, RoundTripsUnderAPrivateMachineKey)
{
    test::TempDir dir;
    const std::string secrets[] = {"s3cret", std::string("nul\0inside", 10), "é ünïcode",
                                   std::string(300, 'p')};
    for (const std::string& secret : secrets) {
        std::optional<std::string> stored = ProtectText(secret, dir.str());
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->starts_with("ENC1:"));
        EXPECT_EQ(stored->find(secret), std::string::npos);
        EXPECT_EQ(UnprotectText(*stored, dir.str()), secret);
    }
    // A fresh nonce each time: the same secret never gives the same text.
    EXPECT_NE(*ProtectText("same", dir.str()), *ProtectText("same", dir.str()));

    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "machine.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(ProtectedText, ValuesThatDoNotUnprotectComeBackUnchanged)
{
    test::TempDir dir;
    test::TempDir other;
    std::string stored = *ProtectText("password", dir.str());
    std::string tampered = stored;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';

    const std::string unchanged[] = {
        "plain-older-password",      // written by an earlier version
        "",
        "ENC1:",                     // prefix without content
        "ENC1:!!not base64!!",
        "ENC1:QUJD",                 // too short to hold nonce and tag
        tampered,
    };
    for (const std::string& value : unchanged) {
        SCOPED_TRACE(value);
        EXPECT_EQ(UnprotectText(value, dir.str()), value);
    }
    // Another machine's key (or none at all) does not open it, and reading
    // creates no key.
    EXPECT_EQ(UnprotectText(stored, other.str()), stored);
    EXPECT_FALSE(fs::exists(other.path() / "machine.key"));
}

TEST(ProtectedText, EmptyStaysEmptyAndDamagedKeyIsReported)
{
    test::TempDir dir;
    EXPECT_EQ(ProtectText("", dir.str()), std::string());
    EXPECT_FALSE(fs::exists(dir.path() / "machine.key"));

    dir.write("machine.key", "short");
    std::string error;
    EXPECT_FALSE(ProtectText("pw", dir.str(), &error));
    EXPECT_NE(error.find("machine.key"), std::string::npos);
    EXPECT_EQ(test::readFile(dir.path() / "machine.key"), "short");

    test::TempDir gone;
    EXPECT_FALSE(ProtectText("pw", gone.str() + "/missing/folder", &error));
}

} // namespace
} // namespace ulvex
