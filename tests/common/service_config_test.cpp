/*
 * Tests the round trip of ServiceConfig through the service's INI file: WriteServiceConfig writes
 * it and LoadConfiguration reads it back. Each test runs in a fresh temporary data folder named
 * through ULVEXBACKUP_DATA_DIR, and TFenP supplies the config and report paths inside it.
 * desktopSettings moves every value off its default, so a field that is dropped or misread shows
 * up as a mismatch. Other tests open the written file through IniFile to check raw keys, hidden
 * secrets and the removal of old keys. The rest feed hand-made damaged files to the loader to
 * check its defaults and bounds.
 */
#include "common/service_config.h"

#include "common/ini_file.h"
#include "common/text_scrambling.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

// Members are built in declaration order, so dir_ must stay declared before env_, which reads
// dir_.str(). InitFileNames runs in the constructor body, after the variable is set, so the paths
// land in the temporary folder.
class ServiceConfigFile : public ::testing::Test {
protected:
    ServiceConfigFile() : env_("ULVEXBACKUP_DATA_DIR", dir_.str()) { InitFileNames(names_, ""); }

    // Reloads the written file into a fresh IniFile, so tests can check keys as stored rather than
    // as LoadConfiguration interprets them.
    IniFile written() const
    {
        IniFile ini;
        ini.load(names_.serviceConfig);
        return ini;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    TFenP names_;
};

// Settings as the desktop program holds them, every value away from its default.
ServiceConfig desktopSettings()
{
    ServiceConfig c;
    c.programVersion = "1.7.3.0";
    c.computerName = "host1";
    c.debugMode = true;
    c.systemAccount = false;
    c.serviceAccount = "backupuser";
    c.servicePassword = "svc-pass";
    // Two codes, one of them inactive, so both the count and the order must survive.
    c.scheduleCodes = {"1802:0010000", "0103:3001000"};
    c.defaultTarget = "/mnt/backup";
    c.runBefore = "/usr/local/bin/before";
    c.runAfter = "/usr/local/bin/after";
    c.diskRemoveAfter = 7;
    c.diskMinKeep = 3;
    c.shutdownDelay = 30;
    // Row 0 is the header. The last row has a comma inside a cell and a filled Last cell, to show
    // both come back unchanged.
    c.diskJobs = {{"Active", "Name", "Source", "Mask", "Sub", "Target", "Last"},
                  {"Y", "Docs", "/home/sam/docs", "*.*", "Y", "/mnt/backup", "-"},
                  {"N", "Mail, old", "/var/mail", "*.mbox", "N", "/mnt/b2", "01 Jan 2024 02:00"}};
    // Only slots 0 and 4 are set and the rest keep their defaults. Slot 4 has an empty password
    // and no pinned key.
    c.ftpServers[0] = {"Main", "ftp.example.org", "sam", "ftp-pass", "2121", "/backups", true, true,
                       FtpEncryption::Required, "q0P3sMe1xBQ8nTj3FVqYd0bYpT0yv2wZl3bDk9tS8xA="};
    c.ftpServers[4] = {"Spare", "10.0.0.5", "anon", "", "21", "/", false, true,
                       FtpEncryption::IfOffered, {}};
    c.ftpRemoveAfter = 9;
    c.ftpMinKeep = 4;
    c.ftpJobs = {{"Active", "Name", "Source", "Mask", "Sub", "Last"},
                 {"Y", "Web", "/var/www", "*.*", "Y", "-"}};
    c.imTarget = "/mnt/versions";
    c.imEvery = 5;
    c.imRemove = 60;
    c.imFolders = {{"Active", "Name", "Folder", "Sub"}, {"Y", "Src", "/home/sam/src", "Y"}};
    c.internetAccess = 2;
    c.proxyServer = "proxy:3128";
    c.proxyUserId = "puser";
    c.proxyPassword = "proxy-pass";
    c.language = "English";
    c.createReports = false;
    c.fileDetails = true;
    c.saveReports = false;
    c.reportPath = "/var/reports";
    c.reportRemove = 30;
    c.sendMail = true;
    c.smtpServer = "127.0.0.1";
    c.mailFrom = "backup@example.org";
    c.recipients = {"a@example.org", "b@example.org"};
    c.subject = "Backup report";
    c.ignoreList = {".tmp", "/cache/"};
    // Fills indices 0 to kHighestLanguageText, the number of texts the Language section is
    // expected to hold (383).
    for (int n = 0; n <= kHighestLanguageText; ++n)
        c.languageTexts.push_back("text " + std::to_string(n));
    return c;
}

TEST_F(ServiceConfigFile, ServiceReadsWhatTheDesktopWrote)
{
    ServiceConfig sent = desktopSettings();
    std::string error;
    ASSERT_TRUE(WriteServiceConfig(names_, sent, &error)) << error;
    // LoadConfiguration uses the same file names, so every check below sees only what made it
    // through the file.
    ServiceConfig got = LoadConfiguration(names_);

    // The loaded data path is the data folder with a slash added.
    EXPECT_EQ(got.dataPath, names_.dataFolder + "/");
    EXPECT_EQ(got.programVersion, sent.programVersion);
    EXPECT_EQ(got.debugMode, sent.debugMode);
    EXPECT_EQ(got.scheduleCodes, sent.scheduleCodes);
    EXPECT_EQ(got.defaultTarget, sent.defaultTarget);
    EXPECT_EQ(got.runBefore, sent.runBefore);
    EXPECT_EQ(got.runAfter, sent.runAfter);
    EXPECT_EQ(got.diskRemoveAfter, 7);
    EXPECT_EQ(got.diskMinKeep, 3);
    EXPECT_EQ(got.shutdownDelay, 30);
    EXPECT_EQ(got.diskJobs, sent.diskJobs);
    // Every slot is compared, including those left at defaults, so default values must survive the
    // file as well.
    for (std::size_t s = 0; s < kFtpServerSlots; ++s) {
        SCOPED_TRACE(s);
        const FtpServerSlot& a = sent.ftpServers[s];
        const FtpServerSlot& b = got.ftpServers[s];
        EXPECT_EQ(std::tie(a.name, a.host, a.user, a.password, a.port, a.baseDir, a.passive,
                           a.canBeUsed, a.encryption, a.pinnedKey),
                  std::tie(b.name, b.host, b.user, b.password, b.port, b.baseDir, b.passive,
                           b.canBeUsed, b.encryption, b.pinnedKey));
    }
    EXPECT_EQ(got.ftpRemoveAfter, 9);
    EXPECT_EQ(got.ftpMinKeep, 4);
    EXPECT_EQ(got.ftpJobs, sent.ftpJobs);
    EXPECT_EQ(got.imTarget, sent.imTarget);
    EXPECT_EQ(got.imEvery, 5);
    EXPECT_EQ(got.imRemove, 60);
    EXPECT_EQ(got.imFolders, sent.imFolders);
    EXPECT_EQ(got.internetAccess, 2);
    EXPECT_EQ(got.proxyServer, sent.proxyServer);
    EXPECT_EQ(got.proxyUserId, sent.proxyUserId);
    EXPECT_EQ(got.proxyPassword, sent.proxyPassword);
    EXPECT_EQ(got.language, "English");
    EXPECT_EQ(got.createReports, false);
    EXPECT_EQ(got.fileDetails, true);
    EXPECT_EQ(got.saveReports, false);
    EXPECT_EQ(got.reportPath, sent.reportPath);
    EXPECT_EQ(got.reportRemove, 30);
    EXPECT_EQ(got.sendMail, true);
    EXPECT_EQ(got.smtpServer, sent.smtpServer);
    EXPECT_EQ(got.mailFrom, sent.mailFrom);
    EXPECT_EQ(got.recipients, sent.recipients);
    EXPECT_EQ(got.subject, sent.subject);
    EXPECT_EQ(got.ignoreList, sent.ignoreList);
    EXPECT_EQ(got.languageTexts, sent.languageTexts);
}

TEST_F(ServiceConfigFile, FileHoldsTheStatedKeysAndNoPlainSecrets)
{
    ServiceConfig sent = desktopSettings();
    // Eight recipients, more than the loader takes, so the writer must keep them all and the
    // loader must cut them.
    sent.recipients = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};
    ASSERT_TRUE(WriteServiceConfig(names_, sent));
    IniFile ini = written();

    // The sections are compared as an ordered list, so the writer's section order is part of what
    // is checked.
    EXPECT_EQ(ini.sectionNames(),
              (std::vector<std::string>{"General", "Schedule", "DiskBackup", "FTP", "ImBackup",
                                        "Internet", "Misc", "Reports", "Ignore", "Language"}));
    // Count is the number of rows after the header. The header row is also written, with suffix 0,
    // so the last row is suffix 2 (its Target column stored as Destination) and Active3 is absent.
    EXPECT_EQ(ini.readString("DiskBackup", "Count"), "2");
    EXPECT_EQ(ini.readString("DiskBackup", "Active0"), "Active");
    EXPECT_EQ(ini.readString("DiskBackup", "Destination2"), "/mnt/b2");
    EXPECT_FALSE(ini.hasKey("DiskBackup", "Active3"));
    EXPECT_EQ(ini.readString("Schedule", "count"), "2");
    EXPECT_EQ(ini.readString("Language", "Count"), "383");
    // FTP keys are numbered from 1, so slot 0 is Encryption1. Required is written as "2" and the
    // untouched slot 1 as "0".
    EXPECT_EQ(ini.readString("FTP", "Encryption1"), "2");
    EXPECT_EQ(ini.readString("FTP", "PinnedKey1"), sent.ftpServers[0].pinnedKey);
    EXPECT_EQ(ini.readString("FTP", "Encryption2"), "0");
    // The first recipient goes to "To" and the later ones to "To_1" up to "To_7".
    EXPECT_EQ(ini.readString("Reports", "To"), "r0");
    EXPECT_EQ(ini.readString("Reports", "To_7"), "r7");
    // The service account is stored scrambled and comes back through UnscrambleText.
    EXPECT_EQ(UnscrambleText(ini.readString("General", "serviceaccount")), "backupuser");

    // The whole file text must hold none of the three passwords. FTP passwords are written with an
    // ENC1: prefix.
    std::string text = ini.text();
    for (const char* secret : {"svc-pass", "ftp-pass", "proxy-pass"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_TRUE(ini.readString("FTP", "Password1").starts_with("ENC1:"));

    // The service takes "To" and "To_1" to "To_5" only.
    ServiceConfig got = LoadConfiguration(names_);
    EXPECT_EQ(got.recipients, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5"}));
}

TEST_F(ServiceConfigFile, ShorterListsAndRemovedRecipientsDoNotLinger)
{
    ServiceConfig sent = desktopSettings();
    ASSERT_TRUE(WriteServiceConfig(names_, sent));
    // Sections the writer does not know survive an update.
    IniFile ini = written();
    // A section the writer does not know, added by hand; it must still be there after the next
    // write.
    ini.writeString("Extra", "keep", "me");
    ASSERT_TRUE(ini.save(names_.serviceConfig));

    sent.ignoreList.clear();
    sent.scheduleCodes = {"1802:0010000"};
    sent.recipients = {"only@example.org"};
    sent.diskJobs.pop_back();
    // The second write uses shorter lists, so keys left from the first write must go: the Ignore
    // count drops to 0 and To_1 is removed.
    ASSERT_TRUE(WriteServiceConfig(names_, sent));

    IniFile after = written();
    EXPECT_EQ(after.readString("Ignore", "count"), "0");
    EXPECT_FALSE(after.hasKey("Reports", "To_1"));
    EXPECT_EQ(after.readString("Extra", "keep"), "me");
    ServiceConfig got = LoadConfiguration(names_);
    EXPECT_TRUE(got.ignoreList.empty());
    EXPECT_EQ(got.scheduleCodes, sent.scheduleCodes);
    EXPECT_EQ(got.recipients, sent.recipients);
    EXPECT_EQ(got.diskJobs, sent.diskJobs);
}

TEST_F(ServiceConfigFile, MissingFileGivesServiceDefaults)
{
    // Even with no file, the data path comes from the folder names. Each table holds one blank
    // header row of 7, 6 or 4 cells, and every language text gets a numbered placeholder.
    ServiceConfig got = LoadConfiguration(names_);
    EXPECT_EQ(got.dataPath, names_.dataFolder + "/");
    EXPECT_EQ(got.programVersion, "??");
    EXPECT_TRUE(got.scheduleCodes.empty());
    EXPECT_EQ(got.diskJobs, Table(1, TableRow(7)));
    EXPECT_EQ(got.ftpJobs, Table(1, TableRow(6)));
    EXPECT_EQ(got.imFolders, Table(1, TableRow(4)));
    EXPECT_EQ(got.diskRemoveAfter, 2);
    EXPECT_EQ(got.diskMinKeep, 2);
    EXPECT_EQ(got.shutdownDelay, 5);
    EXPECT_EQ(got.imEvery, 2);
    EXPECT_EQ(got.imRemove, 2);
    EXPECT_EQ(got.language, "Nederlands");
    EXPECT_TRUE(got.createReports);
    EXPECT_TRUE(got.saveReports);
    EXPECT_FALSE(got.sendMail);
    EXPECT_EQ(got.reportPath, names_.reportFolder);
    EXPECT_EQ(got.reportRemove, 10);
    EXPECT_TRUE(got.recipients.empty());
    ASSERT_EQ(got.languageTexts.size(), 383u);
    EXPECT_EQ(got.languageTexts[259], "// missing text 259 //");
}

TEST_F(ServiceConfigFile, UnreadableFileGivesDefaultsAndAReason)
{
    // A directory at the config path makes both reading and writing fail. The loader still returns
    // defaults and fills error with a reason.
    std::filesystem::create_directory(names_.serviceConfig);
    std::string error;
    ServiceConfig got = LoadConfiguration(names_, &error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(got.reportRemove, 10);
    EXPECT_FALSE(WriteServiceConfig(names_, desktopSettings(), &error));
}

TEST_F(ServiceConfigFile, OlderAndDamagedValuesAreReadSafely)
{
    // An old-style CRLF file with damaged values: huge schedule and language counts, non-numeric
    // counts and numbers, a 120-character host and a plain password. It also has odd booleans,
    // out-of-range encryption choices, blank and padded recipients and an empty ignore entry.
    dir_.write("ulvexbackupservice.cfg",
               "[General]\r\npath=/srv/data\r\n"
               "[Schedule]\r\ncount=2000000000\r\n1=1802:0010000\r\n"
               "[DiskBackup]\r\nCount=abc\r\nRemoveAfter=7x\r\nMinKeep=\r\nActive1=Y\r\n"
               "[FTP]\r\nHost1=" + std::string(120, 'h') + "\r\nPassword1=plain-old\r\n"
               "Passive1=yes\r\nCanBeUsed1=2\r\nCount=-5\r\n"
               "Encryption2=7\r\nPinnedKey2=not-a-key\r\nEncryption3=x\r\nEncryption4=1\r\n"
               "[Reports]\r\nTo=  \r\nTo_1= x@example.org \r\nTo_2=\"  \"\r\n"
               "To_3=\" y@example.org \"\r\n"
               "[Ignore]\r\ncount=3\r\n1=.tmp\r\n2=\r\n"
               "[Language]\r\nCount=2000000000\r\n0=zero\r\n5=five\r\n");
    ServiceConfig got = LoadConfiguration(names_);
    // path in General replaces the data folder, again with a slash added.
    EXPECT_EQ(got.dataPath, "/srv/data/");
    EXPECT_EQ(got.scheduleCodes.front(), "1802:0010000");
    // Only one code key exists, so a count of two billion must not yield more than two entries.
    EXPECT_LE(got.scheduleCodes.size(), 2u);
    // Count=abc leaves only the header row. RemoveAfter=7x and the empty MinKeep both fall back to
    // the default of 2.
    EXPECT_EQ(got.diskJobs.size(), 1u);
    EXPECT_EQ(got.diskRemoveAfter, 2);
    EXPECT_EQ(got.diskMinKeep, 2);
    // The host is cut to its first 100 characters.
    EXPECT_EQ(got.ftpServers[0].host, std::string(100, 'h'));
    EXPECT_EQ(got.ftpServers[0].password, "plain-old");
    // "yes" is not read as true for Passive, while "2" is read as true for CanBeUsed.
    EXPECT_FALSE(got.ftpServers[0].passive);
    EXPECT_TRUE(got.ftpServers[0].canBeUsed);
    // Files from before encryption existed stay plain; a damaged choice
    // never falls back to sending the password in the clear.
    EXPECT_EQ(got.ftpServers[0].encryption, FtpEncryption::None);
    EXPECT_EQ(got.ftpServers[0].pinnedKey, "");
    // Encryption 7 and x both read as Required and 1 reads as IfOffered. A pinned key that cannot
    // be read is dropped.
    EXPECT_EQ(got.ftpServers[1].encryption, FtpEncryption::Required);
    EXPECT_EQ(got.ftpServers[1].pinnedKey, "");
    EXPECT_EQ(got.ftpServers[2].encryption, FtpEncryption::Required);
    EXPECT_EQ(got.ftpServers[3].encryption, FtpEncryption::IfOffered);
    // FTP Count=-5 leaves only the header row.
    EXPECT_EQ(got.ftpJobs.size(), 1u);
    // Blank and quoted-blank recipients are dropped. The others lose their surrounding spaces and
    // quotes.
    EXPECT_EQ(got.recipients, (std::vector<std::string>{"x@example.org", "y@example.org"}));
    // Entry 2 is empty and entry 3 is absent, so only the first entry stays in the list.
    EXPECT_EQ(got.ignoreList, (std::vector<std::string>{".tmp"}));
    // The huge count is held to exactly 383 texts, and numbers missing from the file get the
    // placeholder.
    ASSERT_GE(got.languageTexts.size(), 383u);
    EXPECT_LE(got.languageTexts.size(), 383u);
    EXPECT_EQ(got.languageTexts[0], "zero");
    EXPECT_EQ(got.languageTexts[1], "// missing text 1 //");
}

TEST_F(ServiceConfigFile, LongPasswordSurvivesTheCut)
{
    ServiceConfig sent = desktopSettings();
    sent.ftpServers[1].password = std::string(90, 'k');
    ASSERT_TRUE(WriteServiceConfig(names_, sent));
    // The stored form of a 90-character password is longer than kMaxServerTextLength, yet the
    // password must come back whole, so the length cut that shortens hosts must not reach it.
    EXPECT_GT(written().readString("FTP", "Password2").size(), kMaxServerTextLength);
    EXPECT_EQ(LoadConfiguration(names_).ftpServers[1].password, std::string(90, 'k'));
}

} // namespace
} // namespace ulvex
