// The disk backup page in the window: a run from the Full button with its
// report and last-run cells, the automatic run of "DI SD" up to the
// shutdown, and the real program's unattended "FULL" run.

#include "desktop_fixture.h"

#include "common/job_lists.h"
#include "common/time_stamp.h"
#include "desktop/details_panel.h"
#include "desktop/disk_backup_page.h"
#include "desktop/progress_panel.h"
#include "desktop/reports_page.h"
#include "desktop/run_worker.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;
namespace fs = std::filesystem;

namespace {

// Two jobs, their sources with a file each, and settings that keep reports.
void WriteJobs(DesktopFixture& f)
{
    // Each source folder gets one small file, so each job's full backup holds one file and the
    // whole run reports two files, "ca. 0.0 MB".
    f.dir().write("src/one/a.txt", "alpha");
    f.dir().write("src/two/b.txt", "beta");
    const std::string root = f.dir().str();
    // The header line and then two active jobs, each with subfolders and a target under out/. Job
    // One uses the mask *.* while job Two leaves its mask empty. The Last cells are empty, so any
    // date found in them later was written by the run.
    f.writeData("Disk.csv", "Active,Name,Source,Mask,SubDirs,Target,Last\r\n"
                            "Y,One," + root + "/src/one,*.*,Y," + root + "/out/one,\r\n"
                            "Y,Two," + root + "/src/two,,Y," + root + "/out/two,\r\n");
    // English texts, reports created and also saved as files into data/Reports (the folder
    // HasReportFile searches), and the service not installed.
    f.writeData("ulvexbackup.cfg", "[Gui]\r\nTaal=English\r\n[Reports]\r\ncreate=1\r\n"
                                   "savereports=1\r\nsavedir=" + (f.data() / "Reports").string() +
                                   "\r\n[Service]\r\ninstall=0\r\n");
}

// True when any ".rep" file directly inside `folder` contains `part`. Subfolders are not searched.
bool HasReportFile(const fs::path& folder, const std::string& part)
{
    // The error_code overload makes a missing or unreadable folder yield an empty range instead of
    // throwing, so the function then returns false.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".rep" && readFile(entry.path()).find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

class DiskBackupPageTest : public QObject {
    Q_OBJECT
private slots:
    void fullButtonRunsTheJobsAndReports();
    void commandLineIncrementalRunShutsDown();
    void unattendedProgramRunEndsByItself();
};

void DiskBackupPageTest::fullButtonRunsTheJobsAndReports()
{
    DesktopFixture f;
    WriteJobs(f);
    auto options = f.options();
    // A fixed clock makes the names predictable: 2024-01-05 10:30 gives the archive name
    // "20240105-1030.QBU" and the last-run text "05 Jan 2024 10:30".
    std::tm clock = MakeLocalTime(2024, 1, 5, 10, 30);
    options.clock = [&clock] { return clock; };
    MainWindow& w = f.open(std::move(options));
    // The DiskBackup page is expected to be a DiskBackupPage. The button is then looked up by its
    // object name.
    auto* page = static_cast<DiskBackupPage*>(w.page(PageId::DiskBackup));
    auto* full = page->findChild<QPushButton*>("fullBackup");
    QVERIFY(full->isEnabled());

    full->click();
    // The busy flag is already set when click() returns. QTRY then polls it, processing events,
    // for up to 30 seconds until the run has ended.
    QVERIFY(w.context().state.isBusy(Busy::DiskRun));
    QTRY_VERIFY_WITH_TIMEOUT(!w.context().state.isBusy(Busy::DiskRun), 30000);
    const std::string root = f.dir().str();
    QVERIFY(fs::exists(root + "/out/one/20240105-1030.QBU"));
    QVERIFY(fs::exists(root + "/out/two/20240105-1030.QBU"));
    // Row 2 of the job list gets the start time from the fixed clock in "dd Mon yyyy hh:mm" form.
    QCOMPARE(w.context().lists.diskJobs[2][djLastRun], std::string("05 Jan 2024 10:30"));
    const QString text = w.reportsPage()->shownText();
    QVERIFY(text.contains("Backup job Two"));
    QVERIFY(text.contains("Backup ended, 2 files backed up, ca. 0.0 MB."));
    // Once the run is over, the abort button is disabled again and the details panel shows the
    // same closing line as the report.
    QCOMPARE(w.progressPanel().findChild<QPushButton*>("abortButton")->isEnabled(), false);
    QCOMPARE(w.detailsPanel().value(Detail::Result), QString("Backup ended, 2 files backed up, ca. 0.0 MB."));
    QVERIFY(HasReportFile(f.data() / "Reports", "Backup job One"));
    QVERIFY(full->isEnabled());
    // The fixture's answerer records every message box text in `shown`, so an empty list means the
    // run asked nothing.
    QVERIFY(f.shown.isEmpty());
}

void DiskBackupPageTest::commandLineIncrementalRunShutsDown()
{
    DesktopFixture f;
    WriteJobs(f);
    // The script appends its arguments to shutdown.log instead of powering off, so the test can
    // see how the shutdown was called.
    const std::string record = (f.dir().path() / "shutdown.log").string();
    const auto recorder = f.dir().write("record.sh", "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
    // owner_all replaces the file's permissions with read, write and execute for the owner, so the
    // script can be run.
    fs::permissions(recorder, fs::perms::owner_all);
    // ScopedEnv keeps this command set only while the test runs. The test later expects "poweroff"
    // to reach the log through it.
    ScopedEnv shutdown("ULVEXBACKUP_SHUTDOWN_COMMAND", recorder.string() + " \"$0\"");
    // The arguments "di" and "sd" ask for the automatic incremental run that ends with a shutdown.
    // Nothing is clicked.
    auto options = f.options({"di", "sd"});
    std::tm clock = MakeLocalTime(2024, 1, 5, 23, 59);
    options.clock = [&clock] { return clock; };
    MainWindow& w = f.open(std::move(options));

    // The window hides itself when the run ends. A full run of both jobs must finish within 60
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
    const std::string root = f.dir().str();
    // An incremental run writes a .QBI archive named after the fixed clock (23:59 gives "-2359")
    // and no .QBU.
    QVERIFY(fs::exists(root + "/out/one/20240105-2359.QBI"));
    QVERIFY(!fs::exists(root + "/out/one/20240105-2359.QBU"));
    QVERIFY(HasReportFile(f.data() / "Reports", "Incremental backup"));
    // The shutdown command can run after the window has hidden, so the log is polled for up to 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(record).find("poweroff") != std::string::npos, 10000);
    // The saved job list is read only after the window has been closed.
    f.closeWindow();
    QVERIFY(readFile(f.data() / "Disk.csv").find("05 Jan 2024 23:59") != std::string::npos);
    QVERIFY(f.shown.isEmpty());
}

void DiskBackupPageTest::unattendedProgramRunEndsByItself()
{
    DesktopFixture f;
    WriteJobs(f);
    // The real program runs as a child process with an explicit environment that is built on the
    // test's own environment.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program's window be made without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // These are the same data and config folders the fixture uses, so the child reads the jobs and
    // settings from WriteJobs.
    env.insert("ULVEXBACKUP_DATA_DIR", QString::fromStdString(f.data().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((f.dir().path() / "config").string()));
    // "true" does nothing and succeeds, so the run can end without powering anything off.
    env.insert("ULVEXBACKUP_SHUTDOWN_COMMAND", "true");
    env.insert("ULVEXBACKUP_SERVICE_BACKEND", "supervisor");
    program.setProcessEnvironment(env);
    // ULVEX_BINARY_DIR comes from the build. "FULL" asks for the unattended full run, which must
    // exit by itself with code 0.
    program.start(QString::fromLatin1(ULVEX_BINARY_DIR "/bin/ulvexbackup"), {"FULL"});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(program.waitForFinished(90000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    int archives = 0;
    // Each archive with the extension .QBU adds 1 (true converts to 1), so one archive per job
    // gives 2.
    for (const char* job : {"one", "two"})
        for (const auto& entry : fs::directory_iterator(f.dir().path() / "out" / job))
            archives += entry.path().extension() == ".QBU";
    QCOMPARE(archives, 2);
    QVERIFY(HasReportFile(f.data() / "Reports", "Full backup"));
    // Both last-run cells hold the run's start time, "dd mmm yyyy hh:nn".
    const std::string jobs = readFile(f.data() / "Disk.csv");
    // The clock is not fixed here, so the cells are matched only by month and year of the current
    // time, for example " Jan 2024 ".
    const std::string monthYear = FormatLocalTime(LocalNow(), " %b %Y ");
    std::size_t cells = 0;
    // Each search restarts one character after the last match, so every occurrence is counted
    // once. Two matches means both rows were written.
    for (auto at = jobs.find(monthYear); at != std::string::npos; at = jobs.find(monthYear, at + 1))
        ++cells;
    QCOMPARE(cells, std::size_t{2});
}

QTEST_MAIN(DiskBackupPageTest)
#include "disk_backup_page_test.moc"
