// F1 and the Help button open the manual of the current language at the
// section of the page (or settings tab) the user is on; "Not found" goes
// through the window's message boxes, which the test answers.

#include "desktop_fixture.h"

#include "desktop/help/help_topic.h"
#include "desktop/help/help_window.h"
#include "desktop/help/rtf_reader.h"
#include "desktop/misc_settings_tab.h"
#include "desktop/page.h"
#include "desktop/settings_page.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

class HelpScreenTest : public QObject {
    Q_OBJECT
private slots:
    void f1OpensTheSectionOfEachPage_data();
    void f1OpensTheSectionOfEachPage();
    void notFoundGoesThroughTheMessageBoxes();
};

namespace {

void chooseLanguage(MainWindow& w, const QString& language)
{
    QComboBox* list = w.settingsPage()->miscTab()->languageList();
    const int index = list->findText(language);
    QVERIFY(index >= 0);
    list->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which QComboBox sends for a user's choice, so
    // it is emitted by hand as a pick from the list would.
    emit list->activated(index);
}

// Presses F1 and checks that the help screen shows the section of `topic`.
void checkF1(MainWindow& w, HelpWindow& help, int topic, const char* where)
{
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY2(help.isVisible(), where);
    // The expected topic is the help text of the topic number in the current language, and
    // bookmarkForTopic must find a section for it among the loaded manual's bookmarks.
    const QString text = toQ(w.context().texts.helpText(topic));
    QCOMPARE(help.topic(), text);
    const QString bookmark = bookmarkForTopic(help.bookmarks(), text);
    QVERIFY2(!bookmark.isEmpty(), qPrintable(QString("%1: no section for \"%2\"").arg(where, text)));
    const QTextDocument& document = *help.findChild<QTextBrowser*>("helpViewer")->document();
    // The viewer must stand exactly at the bookmark's anchor, as bookmarkPosition reports it in
    // the viewer's own document.
    QCOMPARE(help.viewerPosition(), bookmarkPosition(document, bookmark));
}

} // namespace

void HelpScreenTest::f1OpensTheSectionOfEachPage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("document");
    QTest::newRow("English") << "English" << "ulvexbackuphelp.rtf";
    QTest::newRow("Nederlands") << "Nederlands" << "ulvexbackuphelp_NL.rtf";
}

void HelpScreenTest::f1OpensTheSectionOfEachPage()
{
    QFETCH(QString, language);
    QFETCH(QString, document);
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    QVERIFY(QTest::qWaitForWindowActive(&w));  // shortcuts need an active window
    chooseLanguage(w, language);
    auto* help = w.findChild<HelpWindow*>("helpScreen");
    QVERIFY(help);

    struct PageTopic { PageId page; int topic; const char* name; };
    // Each page's own help topic number is checked before F1, so a wrong number fails here rather
    // than as a wrong section.
    for (const PageTopic& p : {PageTopic{PageId::DiskBackup, 10, "disk backup"},
                               PageTopic{PageId::DiskRestore, 11, "disk restore"},
                               PageTopic{PageId::FtpBackup, 13, "FTP backup"},
                               PageTopic{PageId::FtpRestore, 14, "FTP restore"},
                               PageTopic{PageId::ImmediateBackup, 19, "immediate backup"},
                               PageTopic{PageId::ImmediateRestore, 20, "immediate restore"},
                               PageTopic{PageId::Reports, 1, "reports"}}) {
        QVERIFY(w.showPage(p.page));
        QCOMPARE(w.page(p.page)->helpTopic(), p.topic);
        checkF1(w, *help, p.topic, p.name);
    }
    // After F1 on every page the loaded manual is the one of the chosen language.
    QCOMPARE(QFileInfo(help->documentPath()).fileName(), document);

    // Settings: each tab its own help text.
    w.showOptions();
    QTabWidget* tabs = w.settingsPage()->tabs();
    const QList<int> tabTopics = {5, 6, 22, 7, 8, 9, 21, 23, 5};  // in the tab order
    // Nine tabs, where the first and last share topic 5; the count check keeps this list in step
    // with the tabs.
    QCOMPARE(tabs->count(), tabTopics.size());
    for (int i = 0; i < tabs->count(); ++i) {
        QVERIFY(w.settingsPage()->showTab(i));
        QCOMPARE(w.page(PageId::Settings)->helpTopic(), tabTopics[i]);
        checkF1(w, *help, tabTopics[i], qPrintable(tabs->tabText(i)));
    }
    // The whole run shows no message box.
    QVERIFY(f.shown.isEmpty());
}

void HelpScreenTest::notFoundGoesThroughTheMessageBoxes()
{
    DesktopFixture f;
    MainWindow& w = f.open(f.options());
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.showPage(PageId::DiskBackup));
    QTest::keyClick(&w, Qt::Key_F1);
    auto* help = w.findChild<HelpWindow*>("helpScreen");
    QVERIFY(help->isVisible());
    auto* field = help->findChild<QLineEdit*>("helpSearchField");
    QTest::keyClicks(field, "zzzqqq-nowhere");
    help->findChild<QPushButton*>("helpSearch")->click();
    // The failed search reaches the fixture's message boxes as exactly one "Not found".
    QCOMPARE(f.shown, QStringList{"Not found"});
    // The search text is selected afterwards, so typing again replaces it.
    QCOMPARE(field->selectedText(), QString("zzzqqq-nowhere"));
}

QTEST_MAIN(HelpScreenTest)
#include "help_screen_test.moc"
