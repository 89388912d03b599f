/*
 * Tests the desktop program's settings: LoadDesktopSettings and SaveDesktopSettings carry a
 * DesktopSettings to and from the settings file named in a TFenP, and SaveAllSettings writes the
 * job lists, schedule, ignore list, notes, settings and service configuration together. The
 * fixture sends every file into a temporary data folder through ULVEXBACKUP_DATA_DIR, and tests
 * look at the result through IniFile or the raw text. The checks cover what the file holds
 * (protected or scrambled secrets, trimmed fields, a rewritten Mail section beside kept foreign
 * sections), what loading makes of missing, older or out-of-range values, and the order and
 * failure handling of the full save.
 */
#include "common/desktop_settings.h"

#include "common/ini_file.h"
#include "common/service_config.h"
#include "common/text_scrambling.h"
#include "platform/protected_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

// Each test gets its own temporary data folder, so no test sees files another one wrote.
class DesktopSettingsFile : public ::testing::Test {
protected:
    // InitFileNames runs in the constructor body, when ULVEXBACKUP_DATA_DIR already names the
    // temporary folder; the empty program path leaves the program-relative names empty.
    DesktopSettingsFile() : env_("ULVEXBACKUP_DATA_DIR", dir_.str()) { InitFileNames(names_, ""); }

    // Loads the settings file as it was written, to look at raw keys and values.
    IniFile written() const
    {
        IniFile ini;
        ini.load(names_.settingsFile);
        return ini;
    }
    // Puts text on disk as a settings file; it passes through IniFile, so what is saved is
    // IniFile's rendering of the text.
    void writeSettingsFile(std::string_view text) const
    {
        IniFile::parse(text).save(names_.settingsFile);
    }

    // Declaration order matters: dir_ is built before env_ reads its path, and names_ is filled
    // after both exist.
    test::TempDir dir_;
    test::ScopedEnv env_;
    TFenP names_;
};

// Every value away from both its first-start and its missing-key value.
DesktopSettings editedSettings()
{
    // Starts from the default-constructed settings and changes each field, so a field that failed
    // to save or load shows up as a mismatch.
    DesktopSettings s;
    s.language = "English";
    s.detailsVisible = true;
    s.debugMode = true;
    s.systemAccount = false;
    s.serviceAccount = "backupuser";
    s.servicePassword = "svc pass";
    s.internetAccess = iaProxy;
    s.proxyServer = "proxy.example.org:3128";
    s.proxyUserId = "sam";
    s.proxyPassword = "proxy-pass";
    s.updateUrl = "https://updates.example.org/ulvex.ini";
    s.imTargetDir = "/mnt/versions";
    s.imEvery = 7;
    s.imRemove = 99;
    s.createReports = false;
    s.fileDetails = true;
    s.saveReports = false;
    s.reportFolder = "/mnt/reports";
    s.reportRemoveDays = 33;
    s.diskMaxAge = 21;
    s.diskMinKeep = 4;
    s.shutdownDelay = 120;
    s.defaultTarget = "/mnt/backup";
    s.runBefore = "/usr/local/bin/before --now";
    s.runAfter = "/usr/local/bin/after";
    s.ftpMaxAge = 30;
    s.ftpMinKeep = 5;
    // Only the first and fifth FTP slots are filled; the others stay default, so empty slots go
    // through the round trip too.
    s.ftpServers[0] = {"Main", "ftp.example.org", "sam", "ftp-pass", "2121", "/backups", true, true};
    s.ftpServers[4] = {"Spare", "127.0.0.1", "anon", "", "21", "/", false, true};
    s.sendMail = true;
    s.smtpServer = "mail.example.org";
    s.mailFrom = "backup@example.org";
    s.subject = "Backup of host1";
    // Eight recipients, one with a display name; the SaveAll test below checks that the service
    // side gets kMaxServiceRecipients of them.
    s.recipients = {"a@example.org", "b@example.org", "c@example.org", "d@example.org",
                    "e@example.org", "f@example.org", "Gail <g@example.org>", "h@example.org"};
    s.installService = true;
    return s;
}

void expectSameSettings(const DesktopSettings& a, const DesktopSettings& b)
{
    // Compared field by field so a failure names the field that differs; each FTP slot carries a
    // trace with its one-based number.
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.detailsVisible, b.detailsVisible);
    EXPECT_EQ(a.debugMode, b.debugMode);
    EXPECT_EQ(a.systemAccount, b.systemAccount);
    EXPECT_EQ(a.serviceAccount, b.serviceAccount);
    EXPECT_EQ(a.servicePassword, b.servicePassword);
    EXPECT_EQ(a.internetAccess, b.internetAccess);
    EXPECT_EQ(a.proxyServer, b.proxyServer);
    EXPECT_EQ(a.proxyUserId, b.proxyUserId);
    EXPECT_EQ(a.proxyPassword, b.proxyPassword);
    EXPECT_EQ(a.updateUrl, b.updateUrl);
    EXPECT_EQ(a.imTargetDir, b.imTargetDir);
    EXPECT_EQ(a.imEvery, b.imEvery);
    EXPECT_EQ(a.imRemove, b.imRemove);
    EXPECT_EQ(a.createReports, b.createReports);
    EXPECT_EQ(a.fileDetails, b.fileDetails);
    EXPECT_EQ(a.saveReports, b.saveReports);
    EXPECT_EQ(a.reportFolder, b.reportFolder);
    EXPECT_EQ(a.reportRemoveDays, b.reportRemoveDays);
    EXPECT_EQ(a.diskMaxAge, b.diskMaxAge);
    EXPECT_EQ(a.diskMinKeep, b.diskMinKeep);
    EXPECT_EQ(a.shutdownDelay, b.shutdownDelay);
    EXPECT_EQ(a.defaultTarget, b.defaultTarget);
    EXPECT_EQ(a.runBefore, b.runBefore);
    EXPECT_EQ(a.runAfter, b.runAfter);
    EXPECT_EQ(a.ftpMaxAge, b.ftpMaxAge);
    EXPECT_EQ(a.ftpMinKeep, b.ftpMinKeep);
    for (std::size_t i = 0; i < a.ftpServers.size(); ++i) {
        SCOPED_TRACE("FTP server " + std::to_string(i + 1));
        const FtpServerSlot& x = a.ftpServers[i];
        const FtpServerSlot& y = b.ftpServers[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.host, y.host);
        EXPECT_EQ(x.user, y.user);
        EXPECT_EQ(x.password, y.password);
        EXPECT_EQ(x.port, y.port);
        EXPECT_EQ(x.baseDir, y.baseDir);
        EXPECT_EQ(x.passive, y.passive);
        EXPECT_EQ(x.canBeUsed, y.canBeUsed);
    }
    EXPECT_EQ(a.sendMail, b.sendMail);
    EXPECT_EQ(a.smtpServer, b.smtpServer);
    EXPECT_EQ(a.mailFrom, b.mailFrom);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.recipients, b.recipients);
    EXPECT_EQ(a.installService, b.installService);
}

TEST_F(DesktopSettingsFile, EveryValueSurvivesSaveAndLoad)
{
    const DesktopSettings edited = editedSettings();
    std::string error;
    // Saving reports a failure through the error text, which is printed if the assertion fails.
    ASSERT_TRUE(SaveDesktopSettings(names_, edited, &error)) << error;

    const DesktopSettingsLoad loaded = LoadDesktopSettings(names_);
    EXPECT_TRUE(loaded.ok);
    // The file now exists, so this load is not a first start.
    EXPECT_FALSE(loaded.firstStart);
    // All eight recipients come back, not only the first six.
    expectSameSettings(loaded.settings, edited);
}

TEST_F(DesktopSettingsFile, SecretsAreNeverStoredInTheClear)
{
    ASSERT_TRUE(SaveDesktopSettings(names_, editedSettings()));
    const IniFile ini = written();
    // The service account is stored scrambled with ScrambleText, not with the protected prefix the
    // passwords get.
    EXPECT_EQ(ini.readString("General", "serviceaccount"), ScrambleText("backupuser"));
    // The three passwords are stored with kProtectedPrefix in front; what follows the prefix is
    // not checked.
    for (auto [section, key] : {std::pair{"General", "servicepassword"},
                                {"internet", "Password"}, {"FTP-1", "Password"}}) {
        SCOPED_TRACE(std::string(section) + " " + key);
        EXPECT_TRUE(ini.readString(section, key).starts_with(kProtectedPrefix));
    }
    // None of the plain secrets occurs anywhere in the file text.
    const std::string text = test::readFile(names_.settingsFile);
    for (const char* secret : {"svc pass", "proxy-pass", "ftp-pass"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(DesktopSettingsFile, OlderScrambledPasswordsStillRead)
{
    // These passwords are stored scrambled and without kProtectedPrefix; section FTP-2 feeds the
    // second slot, index 1.
    writeSettingsFile("[internet]\nPassword=" + ScrambleText("old-proxy") + "\n[FTP-2]\nPassword=" +
                      ScrambleText("old-ftp") + "\n");
    const DesktopSettings s = LoadDesktopSettings(names_).settings;
    EXPECT_EQ(s.proxyPassword, "old-proxy");
    EXPECT_EQ(s.ftpServers[1].password, "old-ftp");
}

// The values in effect with no file, with a file lacking the section and
// with a file lacking only the key.
TEST_F(DesktopSettingsFile, DefaultsForMissingFileSectionAndKey)
{
    // Expected values per case; removeDays is compared with reportRemoveDays.
    struct Case {
        const char* name;
        const char* fileText; // nullptr: no file
        int diskMaxAge, diskMinKeep, shutdownDelay, ftpMaxAge, ftpMinKeep, removeDays;
        bool createReports, saveReports, firstStart;
    };
    // A missing file gives one set of defaults and marks a first start, a file lacking the
    // sections or keys gives another, and present keys are taken as written, including 0, 1000 and
    // 365.
    const Case cases[] = {
        {"no file", nullptr, 14, 3, 5, 14, 3, 14, false, false, true},
        {"no sections", "[Other]\nx=1\n", 8, 6, 60, 10, 10, 12, true, true, false},
        {"sections without the keys",
         "[Backups]\nother=1\n[FTP]\nother=1\n[Reports]\nother=1\n", 8, 6, 60, 10, 10, 12, true,
         true, false},
        {"keys present", "[Backups]\nMaxTijd=0\nMinKeep=0\nSDDelay=5\n[FTP]\nMaxTijd=1000\n"
                         "MinKeep=365\n[Reports]\nremovedays=1\ncreate=0\nsavereports=0\n",
         0, 0, 5, 1000, 365, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so none sees the previous case's file; with no file
        // present this is no error.
        std::filesystem::remove(names_.settingsFile);
        if (c.fileText)
            writeSettingsFile(c.fileText);
        const DesktopSettingsLoad loaded = LoadDesktopSettings(names_);
        const DesktopSettings& s = loaded.settings;
        EXPECT_EQ(loaded.firstStart, c.firstStart);
        EXPECT_EQ(s.diskMaxAge, c.diskMaxAge);
        EXPECT_EQ(s.diskMinKeep, c.diskMinKeep);
        EXPECT_EQ(s.shutdownDelay, c.shutdownDelay);
        EXPECT_EQ(s.ftpMaxAge, c.ftpMaxAge);
        EXPECT_EQ(s.ftpMinKeep, c.ftpMinKeep);
        EXPECT_EQ(s.reportRemoveDays, c.removeDays);
        EXPECT_EQ(s.createReports, c.createReports);
        EXPECT_EQ(s.saveReports, c.saveReports);
        // The same in every case.
        EXPECT_EQ(s.language, "Nederlands");
        EXPECT_EQ(s.internetAccess, iaDirect);
        EXPECT_TRUE(s.systemAccount);
        EXPECT_FALSE(s.detailsVisible);
        EXPECT_EQ(s.imEvery, 5);
        EXPECT_EQ(s.imRemove, 1440);
        // The report folder defaults to the one InitFileNames chose.
        EXPECT_EQ(s.reportFolder, names_.reportFolder);
        EXPECT_TRUE(s.recipients.empty());
        EXPECT_TRUE(s.updateUrl.empty());
        EXPECT_FALSE(s.installService);
    }
}

TEST_F(DesktopSettingsFile, OutOfRangeValuesAreBroughtIntoRange)
{
    // every=0 and SDDelay=1 lie below their ranges, remove=999999 above, and toegang=7 is no valid
    // access value.
    writeSettingsFile("[Immediate]\nevery=0\nremove=999999\n[Backups]\nSDDelay=1\n"
                      "[internet]\ntoegang=7\n");
    const DesktopSettings s = LoadDesktopSettings(names_).settings;
    // Each number is clamped to the nearer end of its range.
    EXPECT_EQ(s.imEvery, kImEveryRange.min);
    EXPECT_EQ(s.imRemove, kImRemoveRange.max);
    EXPECT_EQ(s.shutdownDelay, kShutdownDelayRange.min);
    EXPECT_EQ(s.internetAccess, iaProxy);
}

TEST_F(DesktopSettingsFile, RecipientsAreReadUpToTheFirstGap)
{
    // Keys run To, To_1, To_2 and on; To_1 holds only blanks and is skipped, To_4 is missing and
    // ends the list, so To_5 is never read.
    writeSettingsFile("[Mail]\nTo=a@example.org\nTo_1=  \nTo_2=c@example.org\nTo_3=d@example.org\n"
                      "To_5=after-gap@example.org\n");
    EXPECT_EQ(LoadDesktopSettings(names_).settings.recipients,
              (std::vector<std::string>{"a@example.org", "c@example.org", "d@example.org"}));
}

TEST_F(DesktopSettingsFile, SavingRewritesTheMailSectionAndKeepsForeignKeys)
{
    // Mail holds three recipients and a foreign key Extra; Own and Gui are sections the settings
    // do not use.
    writeSettingsFile("[Mail]\nTo=a@example.org\nTo_1=b@example.org\nTo_2=c@example.org\n"
                      "Extra=1\n[Own]\nkept=yes\n[Gui]\nWindowState=2\n");
    DesktopSettings s = LoadDesktopSettings(names_).settings;
    s.recipients = {"z@example.org"};
    ASSERT_TRUE(SaveDesktopSettings(names_, s));

    const IniFile ini = written();
    // The Mail section is rewritten from the settings, so To_1 and Extra are gone while the
    // unrelated sections keep their keys.
    EXPECT_EQ(ini.readString("Mail", "To"), "z@example.org");
    EXPECT_FALSE(ini.hasKey("Mail", "To_1"));
    EXPECT_FALSE(ini.hasKey("Mail", "Extra"));
    EXPECT_EQ(ini.readString("Own", "kept"), "yes");
    EXPECT_EQ(ini.readString("Gui", "WindowState"), "2");
}

TEST_F(DesktopSettingsFile, FolderAndProgramFieldsAreTrimmed)
{
    DesktopSettings s;
    // Blanks and a tab at either end are cut before saving.
    s.defaultTarget = "  /mnt/backup ";
    s.runBefore = " /bin/before ";
    s.runAfter = "\t/bin/after";
    ASSERT_TRUE(SaveDesktopSettings(names_, s));
    const IniFile ini = written();
    // These fields are stored under Doel and FullDiskBackup.
    EXPECT_EQ(ini.readString("Doel", "DefaultDir"), "/mnt/backup");
    EXPECT_EQ(ini.readString("FullDiskBackup", "RunBefore"), "/bin/before");
    EXPECT_EQ(ini.readString("FullDiskBackup", "RunAfter"), "/bin/after");
}

TEST_F(DesktopSettingsFile, SaveAllWritesEveryFileInOrder)
{
    JobLists lists = DefaultJobLists();
    // Row 1 is the first data row; LoadConfiguration later finds it as disk job row 1 and as the
    // first schedule code.
    lists.diskJobs[1] = {"Y", "Docs", "/home/sam", "*.*", "Y", "/mnt/b", "-"};
    lists.schedule[1] = {"Y", "Every day", "02:00", "Y", "N", "N", "N", "N", "1802:0010000", "N"};
    lists.ignoreList = {"cache", "tmp"};
    lists.notes = {"first note", "second note"};
    const DesktopSettings settings = editedSettings();
    std::vector<std::string> texts(400, "text");

    std::vector<std::string> order;
    std::string error;
    // The callback gets each grid in turn; the test records their store names.
    ASSERT_TRUE(SaveAllSettings(
        names_, settings, lists, texts,
        [&](SettingsGrid grid) {
            // The service configuration is written before the schedule's widths.
            if (grid == SettingsGrid::Schedule) {
                EXPECT_TRUE(std::filesystem::exists(names_.serviceConfig));
            }
            order.emplace_back(GridStoreName(grid));
        },
        &error))
        << error;
    // Six grids, in this order, the schedule last.
    EXPECT_EQ(order, (std::vector<std::string>{"BDGrid", "FTPGrid", "IBGrid", "IBFilesGrid",
                                               "IBRestoreGrid", "SCHGrid"}));

    // Each of the eight files has been written.
    for (const std::string& file : {names_.diskJobsFile, names_.ftpJobsFile, names_.imFoldersFile,
                                    names_.imQueueFile, names_.scheduleFile, names_.ignoreListFile,
                                    names_.notesFile, names_.settingsFile})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(test::readFile(names_.diskJobsFile).find("/home/sam"), std::string::npos);
    // Notes are written one per line with CR LF endings.
    EXPECT_EQ(test::readFile(names_.notesFile), "first note\r\nsecond note\r\n");

    // Reading the service configuration back shows what the service gets: the Code column,
    // diskMaxAge as diskRemoveAfter, the report folder, and passwords in plain form.
    const ServiceConfig service = LoadConfiguration(names_);
    EXPECT_EQ(service.scheduleCodes.front(), "1802:0010000");
    EXPECT_EQ(service.diskRemoveAfter, 21);
    EXPECT_EQ(service.reportPath, "/mnt/reports");
    EXPECT_EQ(service.proxyPassword, "proxy-pass");
    EXPECT_EQ(service.ftpServers[0].password, "ftp-pass");
    // The service reads six recipients; all of them are passed.
    EXPECT_EQ(service.recipients.size(), kMaxServiceRecipients);
    EXPECT_EQ(service.diskJobs.at(1).at(djName), "Docs");
}

TEST_F(DesktopSettingsFile, SaveAllGoesOnAfterAFailedStepAndReportsIt)
{
    // A folder in place of the disk job file makes that one write fail.
    std::filesystem::create_directory(names_.diskJobsFile); // cannot be written as a file
    std::string error;
    // With no texts and an empty callback the result is false and the error is set, yet later
    // files are still written.
    EXPECT_FALSE(SaveAllSettings(names_, DesktopSettings{}, DefaultJobLists(), {}, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(names_.settingsFile));
    EXPECT_TRUE(std::filesystem::exists(names_.scheduleFile));
}

} // namespace
} // namespace ulvex
