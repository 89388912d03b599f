// The immediate backup and restore pages on real folders: changes queued
// with their counts, the ignore list from the queue menu, the queue saved
// soon after a change, the periodic pass held back on the restore page and
// then writing versions and catalogue, the restore list's order and filter,
// a restore that puts the old content back, and the hand-over of a pass to
// the real service while it answers.

#include "desktop_fixture.h"

#include "backup/version_archive.h"
#include "common/job_lists.h"
#include "desktop/immediate_backup_page.h"
#include "desktop/immediate_restore_page.h"
#include "desktop/job_grid.h"
#include "desktop/service_control.h"
#include "support/reserved_port.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fstream>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

class ImmediatePagesTest : public QObject {
    Q_OBJECT
private slots:
    void changesAreQueuedSavedAndRestored();
    void restoreListOrderAndFilter();
    void runNowHandsThePassToTheService();
};

namespace {

namespace fs = std::filesystem;

// The queue's count cell of `path`; 0 when it is not queued.
int queuedCount(const MainWindow& w, const fs::path& path)
{
    for (const TableRow& row : const_cast<MainWindow&>(w).context().lists.imQueue)
        if (row.size() > iqPath && row[iqPath] == path.string())
            return std::stoi(row[iqChanges]);
    return 0;
}

int queueRecordOf(MainWindow& w, const fs::path& path)
{
    const Table& queue = w.context().lists.imQueue;
    for (std::size_t r = 1; r < queue.size(); ++r)
        if (queue[r][iqPath] == path.string())
            return static_cast<int>(r) - 1;
    return -1;
}

void append(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::app) << text;
}

// Settings and folder list of one watched folder (with subfolders).
void writeImmediateSetup(DesktopFixture& f, const fs::path& watched, const fs::path& target)
{
    f.writeData("ulvexbackup.cfg", "[Immediate]\r\nTargetDir=" + target.string() + "\r\nevery=2\r\n");
    f.writeData("IB.csv", "Active,Name,Folder,SubDirs\r\nY,Documents," + watched.string() + ",Y\r\n");
}

} // namespace

void ImmediatePagesTest::changesAreQueuedSavedAndRestored()
{
    DesktopFixture f;
    const fs::path watched = f.dir().path() / "watched";
    const fs::path target = f.dir().path() / "versions";
    fs::create_directories(watched);
    fs::create_directories(target);
    writeImmediateSetup(f, watched, target);
    MainWindow& w = f.open(f.options());
    ImmediateBackupPage* page = w.immediateBackupPage();
    QCOMPARE(page->monitorCount(), 1);
    QVERIFY(page->timerActive());
    QVERIFY(page->runNowButton()->isEnabled());

    // Changes of one file make one record whose count grows.
    const fs::path a = watched / "a.txt";
    append(a, "first version");
    QTRY_VERIFY(queuedCount(w, a) >= 1);
    const int seen = queuedCount(w, a);
    append(a, "");
    std::ofstream(a, std::ios::app).flush();
    append(a, " more");
    QTRY_VERIFY(queuedCount(w, a) > seen);
    QCOMPARE(w.context().lists.imQueue.size(), std::size_t{2});
    QVERIFY(page->queueGroup()->title().endsWith(" (1)"));
    // The queue is on disk soon after, not only at the close.
    QTRY_VERIFY(readFile(f.data() / "IBFiles.csv").find(a.string()) != std::string::npos);

    // Put in ignore list: the record goes and later changes stay out.
    const fs::path b = watched / "b.txt";
    append(b, "x");
    QTRY_VERIFY(queuedCount(w, b) >= 1);
    page->ignoreQueued(queueRecordOf(w, b));
    QVERIFY(IsIgnoredPath(b.string(), w.context().lists.ignoreList));
    append(b, "y");
    const fs::path c = watched / "sub" / "c.txt";
    fs::create_directories(c.parent_path());
    append(c, "z");
    QTRY_VERIFY(queuedCount(w, c) >= 1);
    QCOMPARE(queuedCount(w, b), 0);

    // The pass waits while the restore page is shown, then runs at the next tick.
    page->tick();
    QVERIFY(w.showPage(PageId::ImmediateRestore));
    page->tick();
    QCOMPARE(page->minuteCounter(), 2);
    QVERIFY(!fs::exists(target / kCatalogueFileName));
    QVERIFY(w.showPage(PageId::ImmediateBackup));
    page->tick();
    QCOMPARE(page->minuteCounter(), 0);
    QTRY_COMPARE(w.context().lists.imQueue.size(), std::size_t{1});
    const Table catalogue = ReadCatalogue(target.string(), CatalogueHeader::Desktop);
    QCOMPARE(catalogue.size(), std::size_t{3});
    QCOMPARE(catalogue[0][ccDateTime], std::string("DateTime"));
    QCOMPARE(catalogue[1][ccOriginalName], a.string());
    QVERIFY(fs::exists(target / catalogue[1][ccBackupName]));
    QVERIFY(page->problemText().isEmpty());

    // The version comes back over a later change, after the question.
    std::ofstream(a, std::ios::trunc) << "changed";
    QVERIFY(w.showPage(PageId::ImmediateRestore));
    auto* restorePage = static_cast<ImmediateRestorePage*>(w.page(PageId::ImmediateRestore));
    restorePage->filterField()->setText("a.txt");
    QCOMPARE(restorePage->shownVersions().size(), std::size_t{2});
    restorePage->grid()->selectRow(0);
    f.answer = Answer::Yes;
    f.shown.clear();
    QVERIFY(restorePage->restoreSelected());
    QCOMPARE(readFile(a), std::string("first version more"));
    QCOMPARE(f.shown.size(), 2);
    QVERIFY(f.shown[0].startsWith(w.context().text(113) + " " + QString::fromStdString(a.string())));
    QVERIFY(f.shown[1].startsWith(w.context().text(328)));
    f.answer = Answer::Ok;
}

void ImmediatePagesTest::restoreListOrderAndFilter()
{
    DesktopFixture f;
    const fs::path target = f.dir().path() / "versions";
    f.dir().write("versions/filelist.lst",
                  "Org.Name,Date Time,BackupName\r\n"
                  "/Data/B.txt,2024-01-31__08_00_00,b.QBU\r\n"
                  "/Data/a.txt,2024-01-31__10_00_00,a10.QBU\r\n"
                  "/Data/a.txt,2024-01-31__09_00_00,a09.QBU\r\n");
    f.writeData("ulvexbackup.cfg", "[Immediate]\r\nTargetDir=" + target.string() + "\r\n");
    MainWindow& w = f.open(f.options());
    QVERIFY(w.showPage(PageId::ImmediateRestore));
    auto* page = static_cast<ImmediateRestorePage*>(w.page(PageId::ImmediateRestore));
    QVERIFY(page->grid()->isColumnHidden(ccBackupName));
    QCOMPARE(page->grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             w.context().text(303));

    struct Case {
        const char* filter;
        std::vector<std::string> archives;
    };
    const std::vector<Case> cases = {
        {"", {"a09.QBU", "a10.QBU", "b.QBU"}},
        {"data/a", {"a09.QBU", "a10.QBU"}},
        {"  DATA/B ", {"b.QBU"}},
        {".txt", {"a09.QBU", "a10.QBU", "b.QBU"}},
        {"c.txt", {}},
    };
    for (const Case& c : cases) {
        page->filterField()->setText(c.filter);
        std::vector<std::string> shown;
        for (const TableRow& row : page->shownVersions())
            shown.push_back(row[ccBackupName]);
        shown.erase(shown.begin()); // the header row
        QVERIFY2(shown == c.archives, c.filter);
    }
    // Leaving and coming back clears the filter and reads the catalogue again.
    QVERIFY(w.showPage(PageId::Notes));
    QVERIFY(w.showPage(PageId::ImmediateRestore));
    QVERIFY(page->filterField()->text().isEmpty());
    QCOMPARE(page->shownVersions().size(), std::size_t{4});

    // A version whose archive is gone: the failure is told, nothing else.
    page->grid()->selectRow(0);
    f.shown.clear();
    QVERIFY(!page->restoreSelected());
    QCOMPARE(f.shown, QStringList{w.context().text(329)});
}

void ImmediatePagesTest::runNowHandsThePassToTheService()
{
    DesktopFixture f;
    const ReservedPort statusPort;
    ScopedEnv port("ULVEXBACKUP_STATUS_PORT", std::to_string(statusPort.port()));
    ScopedEnv cycle("ULVEXBACKUP_SERVICE_CYCLE_MS", "50");
    ScopedEnv priority("ULVEXBACKUP_SERVICE_PRIORITY", "normal");
    const fs::path watched = f.dir().path() / "watched";
    const fs::path target = f.dir().path() / "versions";
    fs::create_directories(watched);
    fs::create_directories(target);
    writeImmediateSetup(f, watched, target);
    f.writeData("ulvexbackup.cfg", "[Service]\r\ninstall=1\r\n[Immediate]\r\nTargetDir=" + target.string() +
                                       "\r\nevery=2\r\n");
    auto options = f.options();
    options.serviceControl = true;
    MainWindow& w = f.open(std::move(options));
    struct Cleanup {
        fs::path data;
        ~Cleanup()
        {
            std::ifstream in(data / "service" / "ulvexbackupagent.pid");
            long pid = 0;
            if (in >> pid && pid > 1)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    } cleanup{f.data()};
    ServiceControl& service = w.serviceControl();
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceRunning), 20000);
    // Started again, the service reads the configuration the window wrote.
    service.startStop();
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceStopped), 20000);
    service.startStop();
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceRunning), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.context().state.serviceLink(), 20000);
    ImmediateBackupPage* page = w.immediateBackupPage();
    QCOMPARE(page->monitorCount(), 1);

    const fs::path a = watched / "a.txt";
    append(a, "content");
    QTRY_VERIFY(queuedCount(w, a) >= 1);
    page->runNow();
    const fs::path catalogue = target / kCatalogueFileName;
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(catalogue) && readFile(catalogue).find(a.string()) != std::string::npos,
                             30000);
    // The service's catalogue header; the desktop queue stays as it was.
    QVERIFY(readFile(catalogue).starts_with("Org.Name,Date Time,BackupName"));
    // The service does the passes: this program watches and queues only.
    page->tick();
    page->tick();
    QVERIFY(queuedCount(w, a) >= 1);

    service.startStop();
    QTRY_VERIFY_WITH_TIMEOUT((service.showServiceState(), service.lastState() == kServiceStopped), 20000);
    service.uninstall();
    QVERIFY2(f.shown.isEmpty(), qPrintable(f.shown.join('|')));
}

QTEST_MAIN(ImmediatePagesTest)
#include "immediate_pages_test.moc"
