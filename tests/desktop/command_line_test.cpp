// The command line of the desktop program as the window takes it: silent and
// close-after-run states, the status-bar text of the chosen runs, the armed
// automatic run, and a command-line run that ends the program by itself.

#include "desktop_fixture.h"

#include "desktop/reports_page.h"
#include "desktop/settings_page.h"

#include <QSignalSpy>
#include <QTest>

#include <fstream>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

// Each slot builds its own DesktopFixture and window, so no state carries over between cases.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void switchesSetStatesAndStatusText_data();
    void switchesSetStatesAndStatusText();
    void commandLineRunEndsTheProgramAndShutsDown();
    void scheduledLineArmsTheRunsOnce();
};

// The status text lists each chosen run as its code plus a space, in the order DF DI FF FI, then "
// +SD " for shut down. A run word makes the program silent and close after the run; "h" only
// silences it, and SD alone does neither. Words match whole and ignore case: "full" and "Direct"
// pick DF and "INC" picks DI.
void CommandLineTest::switchesSetStatesAndStatusText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("closeAfterRun");

    QTest::newRow("none") << QStringList{} << QString() << false << false;
    QTest::newRow("di sd in lower case") << QStringList{"di", "sd"} << "DI  +SD " << true << true;
    QTest::newRow("full disk three ways")
        << QStringList{"DF", "full", "Direct"} << "DF " << true << true;
    QTest::newRow("every run in the fixed order")
        << QStringList{"fi", "FF", "INC", "df"} << "DF DI FF FI " << true << true;
    QTest::newRow("silent only") << QStringList{"h"} << QString() << true << false;
    QTest::newRow("shutdown alone is not silent") << QStringList{"SD"} << " +SD " << false << false;
    QTest::newRow("unknown and partial words")
        << QStringList{"DFX", "-DI", "ulvex"} << QString() << false << false;
}

void CommandLineTest::switchesSetStatesAndStatusText()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, status);
    QFETCH(bool, silent);
    QFETCH(bool, closeAfterRun);

    DesktopFixture f;
    MainWindow& w = f.open(f.options(arguments));
    QCOMPARE(w.statusText(StatusPane::Runs), status);
    QCOMPARE(w.context().state.silent, silent);
    QCOMPARE(w.context().messages.silent(), silent);
    QCOMPARE(w.context().state.closeAfterRun, closeAfterRun);
    // The run timer is started only when the program is to close after the run.
    QCOMPARE(w.runTimerActive(), closeAfterRun);
}

void CommandLineTest::commandLineRunEndsTheProgramAndShutsDown()
{
    DesktopFixture f;
    const std::string record = (f.dir().path() / "shutdown.log").string();
    // The shutdown command becomes a shell line that appends its $0 to a record file, so the test
    // can see what the program passed.
    ScopedEnv shutdown("ULVEXBACKUP_SHUTDOWN_COMMAND", "echo \"$0\" >> '" + record + "'");
    MainWindow& w = f.open(f.options({"DI", "SD"}));
    bool incrementalRan = false;
    // Replaces the incremental disk step, so the test can see that it ran and that its report line
    // reaches the reports page.
    w.setRunStep(RunStep::IncrDisk, [&] {
        incrementalRan = true;
        w.report()->Add("incremental step");
    });
    QVERIFY(w.isVisible());
    // The window hides itself when the command-line run ends; up to 20 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    QVERIFY(incrementalRan);
    QVERIFY(w.reportsPage()->shownText().contains("Report Backup/Restore Ulvex Backup"));
    QVERIFY(w.reportsPage()->shownText().contains("incremental step"));
    // The record file is polled, since the shutdown command may finish after the window has gone.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(record).find("poweroff") != std::string::npos, 10000);
    // Nothing may land in the fixture's shown list during a silent run.
    QVERIFY(f.shown.isEmpty());
}

void CommandLineTest::scheduledLineArmsTheRunsOnce()
{
    DesktopFixture f;
    // The day is "Elke dag" and Code is empty, so the code has to be computed when the window
    // opens.
    f.writeData("schedule.csv",
                "\"Actief\",\"Day\",\"Time\",\"Full Disk\",\"Incr Disk\",\"Full FTP\",\"Incr FTP\","
                "\"Busy\",\"Code\",\"Shut down\"\r\n"
                "\"Y\",\"Elke dag\",\"02:00\",\"Y\",\"N\",\"N\",\"N\",\"N\",\"\",\"Y\"\r\n");
    // A fixed clock at 02:00 on 15 December 2026. tm_wday 2 is Tuesday in std::tm counting, though
    // an every-day line does not depend on it.
    std::tm clock{};
    clock.tm_year = 2026 - 1900;
    clock.tm_mon = 11;
    clock.tm_mday = 15;
    clock.tm_wday = 2;
    clock.tm_hour = 2;
    auto options = f.options();
    options.clock = [&clock] { return clock; };
    MainWindow& w = f.open(std::move(options));
    // Every day in the current language (Nederlands on a first start).
    QCOMPARE(w.context().lists.schedule[1][scCode], std::string("1802:0010001"));

    // One tick at the due minute arms the run: DF comes from Full Disk, +SD from Shut down, and
    // the line's Busy cell is set to Y.
    w.schedulerTick(clock);
    QVERIFY(w.runTimerActive());
    QCOMPARE(w.statusText(StatusPane::Runs), QString("DF +SD "));
    QVERIFY(w.armedRun().fullDisk && w.armedRun().shutDown && !w.armedRun().incrDisk);
    QCOMPARE(w.context().lists.schedule[1][scBusy], std::string("Y"));
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
