// The page-change rules of the main window: busy runs and an open FTP
// connection keep the current page, leaving the settings page saves, the
// settings page shows only through Options, and a settings tab change
// follows the same rules.

#include "desktop_fixture.h"

#include "desktop/ignore_settings_tab.h"
#include "desktop/settings_page.h"
#include "desktop/ui_texts.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

// Needed so that QTest::addColumn<Busy> and QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(ulvex::desktop::Busy)

class PageChangeTest : public QObject {
    Q_OBJECT
private slots:
    void busyRunsKeepThePage_data();
    void busyRunsKeepThePage();
    void ftpConnectionRefusesWithItsMessage();
    void settingsPageOnlyThroughOptionsAndSavedOnLeaving();
};

// Every busy kind except Immediate must block a page change.
void PageChangeTest::busyRunsKeepThePage_data()
{
    QTest::addColumn<Busy>("busy");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("disk run") << Busy::DiskRun << false;
    QTest::newRow("disk restore") << Busy::DiskRestore << false;
    QTest::newRow("FTP run") << Busy::FtpRun << false;
    QTest::newRow("FTP transfer") << Busy::FtpTransfer << false;
    QTest::newRow("immediate pass") << Busy::Immediate << true;
}

void PageChangeTest::busyRunsKeepThePage()
{
    QFETCH(Busy, busy);
    QFETCH(bool, allowed);
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    w.context().state.setBusy(busy, true);
    QCOMPARE(w.showPage(PageId::Reports), allowed);
    // When refused, the window stays on DiskBackup, the page it opens on.
    QCOMPARE(w.currentPage(), allowed ? PageId::Reports : PageId::DiskBackup);
    // A click on the page control obeys the same rule.
    auto* pages = w.findChild<QTabBar*>("pages");
    pages->setCurrentIndex(static_cast<int>(PageId::Notes));
    QCOMPARE(w.currentPage(), allowed ? PageId::Notes : PageId::DiskBackup);
    QCOMPARE(pages->currentIndex(), static_cast<int>(w.currentPage()));
    w.showOptions();
    // Options is refused under the same rule.
    QCOMPARE(w.currentPage() == PageId::Settings, allowed);
    QVERIFY(f.shown.isEmpty());
    w.context().state.setBusy(busy, false);
    // Once the busy flag is cleared, page changes are allowed again.
    QVERIFY(w.showPage(PageId::FtpBackup));
}

void PageChangeTest::ftpConnectionRefusesWithItsMessage()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    w.showOptions();
    QCOMPARE(w.currentPage(), PageId::Settings);
    w.context().state.setFtpConnected(true);

    QVERIFY(!w.showPage(PageId::DiskRestore));
    // Exactly one message is recorded for a refused page change.
    QCOMPARE(f.shown, QStringList{toQ(ui::fixed::DisconnectFirst)});
    QTabWidget* tabs = w.settingsPage()->tabs();
    const int before = tabs->currentIndex();
    // A tab change inside the settings page is refused too, but with its own message.
    tabs->setCurrentIndex(before + 1);
    QCOMPARE(tabs->currentIndex(), before);
    QCOMPARE(f.shown.last(), toQ(ui::fixed::DisconnectBeforeContinuing));

    w.context().state.setFtpConnected(false);
    QVERIFY(w.showPage(PageId::DiskBackup));
    w.context().state.setFtpConnected(true);
    f.shown.clear();
    w.showOptions();
    // From an ordinary page, Options is refused with the same message as a page change; clearing
    // f.shown first lets the comparison check that only one message was recorded.
    QCOMPARE(w.currentPage(), PageId::DiskBackup);
    QCOMPARE(f.shown, QStringList{toQ(ui::fixed::DisconnectFirst)});
    w.context().state.setFtpConnected(false);
}

void PageChangeTest::settingsPageOnlyThroughOptionsAndSavedOnLeaving()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    auto* pages = w.findChild<QTabBar*>("pages");
    const int settings = static_cast<int>(PageId::Settings);
    QVERIFY(!pages->isTabVisible(settings));
    w.showOptions();
    QVERIFY(pages->isTabVisible(settings));
    QVERIFY(!w.context().state.settingsChanged());

    // Inserting text marks the settings as changed, but nothing is written to Ignorelist.txt until
    // the settings page is left.
    w.settingsPage()->ignoreTab()->insertText("  /mnt/scratch  ");
    QVERIFY(w.context().state.settingsChanged());
    QVERIFY(readFile(f.data() / "Ignorelist.txt").find("/mnt/scratch") == std::string::npos);
    QVERIFY(w.showPage(PageId::Notes));
    QVERIFY(!pages->isTabVisible(settings));
    // Leaving the page saves the list with CRLF line ends and hides the settings tab again.
    QVERIFY(readFile(f.data() / "Ignorelist.txt").find("/mnt/scratch\r\n") != std::string::npos);

    // Closing with changes the service has not seen asks first; Cancel stays.
    f.answer = Answer::Cancel;
    // The settings stay marked as changed after the file is saved, so closing asks first, and
    // Cancel makes close return false.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(f.shown.last(), toQ(ui::fixed::SettingsChangedQuestion));
    f.answer = Answer::Ok;
    QVERIFY(w.close());
}

QTEST_MAIN(PageChangeTest)
#include "page_change_test.moc"
