// The FTP pages against a real FTP server on loopback: the server slots and
// their protected passwords, the connection test, a run from the page, the
// restore page's steps and a command-line run that ends by itself.

#include "desktop_fixture.h"

#include "backup/ftp_backup_layout.h"
#include "common/ini_file.h"
#include "common/job_lists.h"
#include "desktop/ftp_backup_page.h"
#include "desktop/ftp_restore_page.h"
#include "desktop/ftp_settings_tab.h"
#include "desktop/reports_page.h"
#include "desktop/select_files_dialog.h"
#include "desktop/settings_page.h"
#include "desktop/ui_texts.h"

#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

namespace fs = std::filesystem;

class FtpPagesTest : public QObject {
    Q_OBJECT
private slots:
    void slotEditsAreStoredWithProtectedPassword();
    void connectionTestRightAndWrongPassword();
    void runFromPageThenRestoreChosenFile();
    void commandLineRunEndsByItself();
};

namespace {

// The fields of the selected slot: name, host, user, password, port, base folder.
QLineEdit* field(FtpSettingsTab& tab, int index)
{
    // Indexes 0 to 5 follow this order of object names.
    static const char* const names[] = {"ftpName", "ftpHost", "ftpUser", "ftpPassword", "ftpPort", "ftpBaseDir"};
    return tab.findChild<QLineEdit*>(QString::fromLatin1(names[index]));
}

// A window whose settings hold `slot` as slot 1 and one active FTP job.
void setUpFtp(MainWindow& w, const FtpServerSlot& slot, const std::string& source)
{
    DesktopContext& c = w.context();
    // The slot becomes slot 1 (index 0). The job list keeps its existing row 0 and gets one active
    // job, "My Docs", whose last-run cell is "-".
    c.settings.ftpServers[0] = slot;
    c.lists.ftpJobs = {c.lists.ftpJobs.at(0), {"Y", "My Docs", source, "*.*", "Y", "-"}};
    // Both reloads are needed so that the settings tab and the FTP backup page show the changed
    // data.
    w.settingsPage()->loadSettings();
    w.page(PageId::FtpBackup)->listsLoaded();
}

} // namespace

void FtpPagesTest::slotEditsAreStoredWithProtectedPassword()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    FtpSettingsTab& tab = *w.settingsPage()->ftpTab();
    // Index 2 is the third slot, which is saved in the "FTP-3" section.
    tab.selectSlot(2);
    QTest::keyClicks(field(tab, 0), "Backup host");
    QTest::keyClicks(field(tab, 3), "s3cret-pw");
    QTest::keyClicks(field(tab, 4), "2121");
    QVERIFY(w.context().state.settingsChanged());
    QVERIFY(w.saveSettings());

    const std::string cfg = readFile(f.data() / "ulvexbackup.cfg");
    // The password typed in must not appear in plain text anywhere in the saved file.
    QVERIFY(cfg.find("s3cret-pw") == std::string::npos);
    IniFile ini;
    ini.load(f.data() / "ulvexbackup.cfg");
    QCOMPARE(QString::fromStdString(ini.readString("FTP-3", "Naam", "")), QString("Backup host"));
    // The stored password carries the "ENC1:" prefix. Reading the file again in a new window must
    // give back the typed text.
    QVERIFY(ini.readString("FTP-3", "Password", "").starts_with("ENC1:"));
    f.closeWindow();

    MainWindow& again = f.open(f.options());
    FtpSettingsTab& reread = *again.settingsPage()->ftpTab();
    QCOMPARE(reread.serverSlots()[2].password, std::string("s3cret-pw"));
    QCOMPARE(reread.serverSlots()[2].port, std::string("2121"));
}

void FtpPagesTest::connectionTestRightAndWrongPassword()
{
    // A real FTP server on loopback. Its home must contain the base folder "/base" that the slot
    // names.
    FtpTestServer server;
    fs::create_directories(server.home() / "base");
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    FtpSettingsTab& tab = *w.settingsPage()->ftpTab();
    setUpFtp(w, SlotFor(server, "local", "/base"), f.dir().str());

    tab.testConnection();
    // The connection test runs in the background, and waitIdle waits until it has finished.
    tab.waitIdle();
    QCOMPARE(tab.connectionStatus(), toQ(ui::fixed::Connected));
    QVERIFY(tab.testConnected());
    QVERIFY(w.context().state.ftpConnected());
    // Switching pages is refused while the test connection is open.
    QVERIFY(!w.showPage(PageId::FtpBackup));  // refused while connected
    // Calling testConnection while connected disconnects, and the status changes at once.
    tab.testConnection();                     // Disconnect
    QCOMPARE(tab.connectionStatus(), toQ(ui::fixed::Disconnected));
    QVERIFY(!w.context().state.ftpConnected());
    // Events are processed first so that the last log lines are present before the log is read.
    QCoreApplication::processEvents();
    const QStringList log = tab.logLines();
    // The PASS command is logged with its argument masked as "***".
    QVERIFY(log.contains("->> PASS ***"));
    QVERIFY(!log.join('\n').contains("secret"));

    field(tab, 3)->setText("wrong");
    tab.testConnection();
    tab.waitIdle();
    QCOMPARE(tab.connectionStatus(), toQ(ui::fixed::ProblemConnecting));
    QVERIFY(!tab.testConnected());

    field(tab, 3)->setText(QString::fromStdString(server.options().password));
    // The right password with a missing base folder gives a status of its own, different from a
    // failed login.
    field(tab, 5)->setText("/missing");
    tab.testConnection();
    tab.waitIdle();
    QCOMPARE(tab.connectionStatus(), toQ(ui::fixed::BaseDirNotFound));
    tab.testConnection();
}

void FtpPagesTest::runFromPageThenRestoreChosenFile()
{
    FtpTestServer server;
    fs::create_directories(server.home() / "base");
    DesktopFixture f;
    f.dir().write("src/one.txt", "one");
    f.dir().write("src/sub/two.txt", "two");
    MainWindow& w = f.open(f.options());
    setUpFtp(w, SlotFor(server, "local", "/base"), f.dir().str() + "/src");
    auto& backup = static_cast<FtpBackupPage&>(*w.page(PageId::FtpBackup));
    QVERIFY(w.showPage(PageId::FtpBackup));
    QSignalSpy ran(&backup, &FtpBackupPage::runFinished);
    // runFinished carries the run's result as its first argument, and 0 is expected.
    QVERIFY(backup.startRun(true));
    QVERIFY(ran.wait(30000));
    QCOMPARE(ran.at(0).at(0).toUInt(), 0u);
    QVERIFY(!w.context().state.isBusy(Busy::FtpRun));
    // The local list file is named after the job with its space replaced: "My Docs" gives
    // "My_Docs.FLQ" in the data folder.
    QVERIFY(fs::exists(f.data() / "My_Docs.FLQ"));
    QVERIFY(w.reportsPage()->shownText().contains("FTP backup to local"));
    // The run replaces the job's "-" last-run cell.
    QVERIFY(w.context().lists.ftpJobs[1][fjLastRun] != "-");

    auto& restore = static_cast<FtpRestorePage&>(*w.page(PageId::FtpRestore));
    QVERIFY(w.showPage(PageId::FtpRestore));
    // Only the one configured slot is offered to choose from.
    QCOMPARE(restore.serverChoice()->count(), 1);
    restore.connectButton();
    restore.waitIdle();
    QCOMPARE(restore.codeLabel()->text(), QString("Fout: 0"));
    QCOMPARE(restore.jobList()->count(), 1);
    // Each step loads the next list from the server, so waitIdle must come before its result is
    // read.
    restore.chooseJobFolder(0);
    restore.waitIdle();
    QCOMPARE(restore.backupList()->count(), 1);
    restore.chooseBackupFolder(0);
    restore.waitIdle();
    QCOMPARE(restore.kindLabel()->text(), toQ(ui::fixed::FullBackupKind));
    // The full backup holds the two source files one.txt and sub/two.txt.
    QCOMPARE(restore.filesLabel()->text(), QString("2"));
    QVERIFY(restore.startButton()->isEnabled());

    const std::string other = f.dir().str() + "/restored";
    fs::create_directories(other);
    QTimer::singleShot(0, [&] {
        TdlgSelectFiles& d = restore.selectDialog();
        RestoreSelectionTree& tree = d.tree();
        for (RestoreSelectionTree::NodeId node : tree.treeOrder())
            if (tree.isFile(node) && tree.text(node) == "two.txt")
                tree.setTicked(node, false);
        d.treeFilled();
        d.recount();
        d.storedPathBox()->setChecked(false);
        // With both stored path and keep-structure off, the restored files land directly in
        // `other`, so one.txt ends up as other/one.txt.
        d.keepStructureBox()->setChecked(false);
        d.chooseTargetFolder(QString::fromStdString(other));
        d.okButton()->click();
    });
    QSignalSpy restored(&restore, &FtpRestorePage::restoreFinished);
    restore.start();
    QVERIFY(restored.wait(30000));
    QCOMPARE(readFile(other + "/one.txt"), std::string("one"));
    QVERIFY(!fs::exists(other + "/two.txt"));
    // The data folder's Temp folder must exist and be empty after the restore.
    QVERIFY(fs::is_empty(f.data() / "Temp"));
    QVERIFY(!restore.connected());
    const QString report = w.reportsPage()->shownText();
    // One file restored: two.txt was unticked.
    QVERIFY2(report.contains(w.context().text(106) + " 1"), qPrintable(report));
}

void FtpPagesTest::commandLineRunEndsByItself()
{
    FtpTestServer server;
    fs::create_directories(server.home() / "base");
    DesktopFixture f;
    f.dir().write("src/one.txt", "one");
    {
        MainWindow& w = f.open(f.options());
        setUpFtp(w, SlotFor(server, "local", "/base"), f.dir().str() + "/src");
        QVERIFY(w.saveSettings());
        f.closeWindow();
    }
    // No environment is set here, so the child inherits the data and config variables that the
    // fixture still holds for this process.
    QProcess program;
    program.setProgram(QString::fromLatin1(ULVEX_BINARY_DIR "/bin/ulvexbackup"));
    program.setArguments({"FF"});
    program.start();
    QVERIFY(program.waitForFinished(90000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const fs::path job = server.home() / "base" / "My_Docs";
    QVERIFY(fs::exists(job));
    // The job folder on the server holds exactly one entry after a single run.
    QCOMPARE(std::distance(fs::directory_iterator(job), fs::directory_iterator()), 1);
    QVERIFY(fs::exists(f.data() / "My_Docs.FLQ"));
}

QTEST_MAIN(FtpPagesTest)
#include "ftp_pages_test.moc"
