// Service control against the real service program with the supervisor
// back end: a requested installation at start, start, the poll showing a run
// that a command started, stop, and removal with re-installation asked for
// the next start.

#include "desktop_fixture.h"

#include "desktop/service_control.h"
#include "desktop/service_settings_tab.h"
#include "desktop/settings_page.h"
#include "desktop/ui_texts.h"
#include "support/held_program.h"
#include "support/reserved_port.h"

#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fstream>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

class ServiceControlTest : public QObject {
    Q_OBJECT
private slots:
    void installStartPollStopRemove();
};

namespace {

// Ends a service this test started and that is still running (a failed test).
void KillLeftService(const std::filesystem::path& data)
{
    std::ifstream in(data / "service" / "ulvexbackupagent.pid");
    long pid = 0;
    if (in >> pid && pid > 1)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace

void ServiceControlTest::installStartPollStopRemove()
{
    DesktopFixture f;
    const ReservedPort statusPort;
    ScopedEnv port("ULVEXBACKUP_STATUS_PORT", std::to_string(statusPort.port()));
    ScopedEnv cycle("ULVEXBACKUP_SERVICE_CYCLE_MS", "50");
    ScopedEnv priority("ULVEXBACKUP_SERVICE_PRIORITY", "normal");
    // A run that lasts: the program run before a full backup waits until
    // the test has seen the run.
    const auto source = f.dir().path() / "source";
    f.dir().write("source/a.txt", "some content");
    const HeldProgram held(f.dir().path() / "held");
    f.writeData("Disk.csv", "Active,Name,Source,Mask,SubDirs,Target,Last\r\n"
                            "Y,Documents," + source.string() + ",*.*,Y," +
                                (f.dir().path() / "target").string() + ",\r\n");
    f.writeData("ulvexbackup.cfg", "[Service]\r\ninstall=1\r\n[FullDiskBackup]\r\nRunBefore=" +
                                       held.path().string() + "\r\n");

    auto options = f.options();
    options.serviceControl = true;
    MainWindow& w = f.open(std::move(options));
    struct Cleanup {
        std::filesystem::path data;
        ~Cleanup() { KillLeftService(data); }
    } cleanup{f.data()};
    ServiceControl& service = w.serviceControl();
    ServiceSettingsTab* tab = w.settingsPage()->serviceTab();

    // Installed and started at start, and the request is cleared.
    QVERIFY2(w.context().state.serviceInstalled(), qPrintable(f.shown.join('|')));
    QVERIFY(!w.context().settings.installService);
    QVERIFY(readFile(f.data() / "ulvexbackup.cfg").find("install=0") != std::string::npos);
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceRunning),
                             20000);
    QCOMPARE(tab->statusText(), w.context().text(ui::ServiceRunning));
    QVERIFY(!tab->installButton()->isEnabled());
    QVERIFY(tab->uninstallButton()->isEnabled());
    QCOMPARE(tab->startButton()->text(), w.context().text(ui::ServiceStopCaption));
    QTRY_VERIFY_WITH_TIMEOUT(service.lastStatus().has_value(), 20000);
    QCOMPARE(tab->currentlyText(), w.context().text(ui::ServiceWaiting));

    // A full disk backup handed over: the 500 ms poll shows it running.
    QVERIFY(w.context().state.serviceLink());
    QVERIFY(w.sendServiceCommand(kRunFullDisk));
    QTRY_VERIFY_WITH_TIMEOUT(service.lastStatus() && service.lastStatus()->diskRun, 20000);
    QCOMPARE(tab->currentlyText(), w.context().text(ui::ServiceBusy));
    QVERIFY(tab->jobText().startsWith("Disk_"));
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(service.lastStatus() && !service.lastStatus()->busy, 30000);

    // Stop.
    service.startStop();
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceStopped),
                             20000);
    QVERIFY(!w.context().state.serviceLink());
    QCOMPARE(tab->statusText(), w.context().text(ui::ServiceStopped));
    QCOMPARE(tab->startButton()->text(), w.context().text(ui::ServiceStartCaption));

    // Remove: gone, and installed again at the next start.
    service.uninstall();
    QVERIFY(!w.context().state.serviceInstalled());
    QVERIFY(!std::filesystem::exists(f.data() / "service" / "ulvexbackupagent.conf"));
    QVERIFY(w.context().settings.installService);
    QVERIFY(tab->installButton()->isEnabled());
    QVERIFY(!tab->startButton()->isEnabled());
    QVERIFY2(f.shown.isEmpty(), qPrintable(f.shown.join('|')));
}

QTEST_MAIN(ServiceControlTest)
#include "service_control_test.moc"
