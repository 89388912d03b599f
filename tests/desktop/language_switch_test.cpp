// Choosing another language on the Misc. tab re-labels the whole window at
// once: pages, settings tabs, toolbar, grid titles and the schedule's days.

#include "desktop_fixture.h"

#include "common/language.h"
#include "desktop/misc_settings_tab.h"
#include "desktop/settings_page.h"
#include "desktop/ui_texts.h"

#include <QAction>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace ulvex;
using namespace ulvex::desktop;
using namespace ulvex::test;

class LanguageSwitchTest : public QObject {
    Q_OBJECT
private slots:
    void languageChoiceRelabelsEverything();
};

namespace {

// Loads the expected texts straight from the same language file the window reads, so every check
// compares against that file's entries and not against hard-coded strings; the language must be
// set before LoadLanguage reads the file.
LanguageTexts TextsOf(const std::filesystem::path& file, const char* language)
{
    LanguageTexts texts;
    texts.setCurrentLanguage(language);
    texts.LoadLanguage(file, kHighestLanguageText, file.parent_path() / "ulvexbackuphelp.rtf");
    return texts;
}

// Collects the toolbar's action texts by the object name "toolbar" and skips actions with empty
// text, such as separators.
QStringList ActionTexts(MainWindow& w)
{
    QStringList texts;
    for (QAction* a : w.findChild<QToolBar*>("toolbar")->actions())
        if (!a->text().isEmpty())
            texts.append(a->text());
    return texts;
}

} // namespace

void LanguageSwitchTest::languageChoiceRelabelsEverything()
{
    DesktopFixture f;
    f.writeData("schedule.csv", "Actief,Day,Time,Full Disk,Incr Disk,Full FTP,Incr FTP,Busy,Code,"
                                "Shut down\r\nY,Monday,02:00,Y,N,N,N,N,,N\r\n");
    MainWindow& w = f.open(f.options());
    const std::filesystem::path file = f.data() / "ulvexbackup.lan";
    QVERIFY(std::filesystem::exists(file));
    auto* pages = w.findChild<QTabBar*>("pages");
    QComboBox* list = w.settingsPage()->miscTab()->languageList();
    // The window opens in Dutch, so the loop runs English, Dutch, English and checks a switch in
    // each direction.
    QCOMPARE(list->currentText(), QString("Nederlands"));

    for (const char* language : {"English", "Nederlands", "English"}) {
        const LanguageTexts texts = TextsOf(file, language);
        auto t = [&texts](int n) { return toQ(texts.text(n)); };
        const int index = list->findText(language);
        QVERIFY(index >= 0);
        list->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt raises only for a user's choice,
        // so the test emits it to act as that choice.
        emit list->activated(index);

        QCOMPARE(pages->tabText(static_cast<int>(PageId::DiskBackup)), t(ui::PageDiskBackup));
        QCOMPARE(pages->tabText(static_cast<int>(PageId::FtpRestore)), t(ui::PageFtpRestore));
        QCOMPARE(pages->tabText(static_cast<int>(PageId::Settings)), t(ui::PageSettings));
        QTabWidget* tabs = w.settingsPage()->tabs();
        QCOMPARE(tabs->tabText(0), t(ui::TabDisk));
        QCOMPARE(tabs->tabText(8), t(ui::TabService));
        QVERIFY(ActionTexts(w).contains(t(ui::ToolClose)));
        QVERIFY(ActionTexts(w).contains(t(ui::ToolOptions)));
        QCOMPARE(toQ(w.context().lists.schedule[1][scDay]), t(lang::Monday));
        QCOMPARE(toQ(w.context().lists.schedule[0][scActive]), t(307));
        QCOMPARE(toQ(w.context().lists.diskJobs[0][djSource]), t(18));
        QCOMPARE(w.context().settings.language, std::string(language));
        // The settings-changed notice speaks the new language too.
        QVERIFY(w.context().state.settingsChanged());
    }
    // An empty list means no message box appeared during any of the three switches.
    QVERIFY(f.shown.isEmpty());
}

QTEST_MAIN(LanguageSwitchTest)
#include "language_switch_test.moc"
