// The help window: it opens at the topic of a page, leaves an unknown topic
// alone, only moves when opened again, and searches with "Not found" answered
// by the test (never a box).

#include "desktop/help/help_window.h"
#include "desktop/help/rtf_reader.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace ulvex::desktop;

namespace {

// Three bookmarks in this order. "apple" lies in the Introduction section and "Apple" in the
// Backup to disk section, which the search tests depend on.
const char* const kManual =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
    "{\\*\\bkmkstart Introduction}\\b Introduction\\b0\\par"
    "An apple a day.\\par"
    "{\\*\\bkmkstart Backup to disk}\\b Backup to disk\\b0\\par"
    "Choose the jobs. An Apple tree.\\par"
    "{\\*\\bkmkstart Internet}\\b Internet\\b0\\par"
    "Proxy settings.\\par}";

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: a fresh window over the test manual. Its notifier collects messages
    // instead of showing them.
    void init();
    void cleanup();
    void opensAtThePageTopic_data();
    void opensAtThePageTopic();
    void unknownTopicLeavesTheViewerWhereItIs();
    void openingAgainOnlyMoves();
    void searchFindsForwardAndNextBecomesDefault();
    void searchNotFoundIsReportedAndSelectsTheText();
    void missingOrDamagedDocumentShowsWhy();
    void escapeHides();

private:
    // Every call overwrites the same manual.rtf in the temporary folder and returns its path.
    QString writeManual(const QByteArray& rtf);
    int positionOf(const QString& bookmark) const;
    QLineEdit* field() const { return help_->findChild<QLineEdit*>("helpSearchField"); }
    QPushButton* button(const char* name) const { return help_->findChild<QPushButton*>(name); }

    QTemporaryDir dir_;
    std::unique_ptr<HelpWindow> help_;
    QStringList notices_;
};

void HelpWindowTest::init()
{
    notices_.clear();
    help_ = std::make_unique<HelpWindow>("Ulvex Backup", writeManual(kManual));
    help_->setNotifier([this](const QString& message) { notices_ << message; });
}

void HelpWindowTest::cleanup()
{
    help_.reset();
}

QString HelpWindowTest::writeManual(const QByteArray& rtf)
{
    const QString path = dir_.filePath("manual.rtf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf) != rtf.size())
        qFatal("cannot write the test manual");
    return path;
}

int HelpWindowTest::positionOf(const QString& bookmark) const
{
    // The bookmark's position in the viewer's document, compared with where the viewer stands.
    return bookmarkPosition(*help_->findChild<QTextBrowser*>("helpViewer")->document(), bookmark);
}

void HelpWindowTest::opensAtThePageTopic_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("bookmark");
    QTest::newRow("page topic") << "Backup to disk" << "Backup to disk";
    // The row expects a longer text whose part before the colon is a bookmark name to open at that
    // bookmark.
    QTest::newRow("settings tab text") << "Internet: choose how this computer reaches the internet." << "Internet";
    QTest::newRow("first topic") << "Introduction" << "Introduction";
}

void HelpWindowTest::opensAtThePageTopic()
{
    QFETCH(QString, topic);
    QFETCH(QString, bookmark);
    help_->open(topic);
    QVERIFY(help_->isVisible());
    QCOMPARE(help_->windowTitle(), QString("Help - Ulvex Backup"));
    QCOMPARE(help_->bookmarks(), (QStringList{"Introduction", "Backup to disk", "Internet"}));
    QCOMPARE(help_->viewerPosition(), positionOf(bookmark));
    QCOMPARE(help_->findChild<QComboBox*>("helpGoto")->currentText(), bookmark);
    auto* viewer = help_->findChild<QTextBrowser*>("helpViewer");
    QVERIFY(viewer->isReadOnly());
    QCOMPARE(viewer->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC4));
    // Shown in the bottom right quarter of the work area (the small test
    // screen makes it wider than half, to its minimum size).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the available area each way, grown to the minimum size hint when that is larger. For
    // example, 800x600 gives 400x300 unless the hint is bigger.
    QCOMPARE(help_->size(), QSize(area.width() / 2, area.height() / 2).expandedTo(help_->minimumSizeHint()));
    // bottomRight() of a QRect is inclusive, so the window's far corner is one pixel beyond it in
    // each direction.
    QCOMPARE(help_->pos() + QPoint(help_->width(), help_->height()), area.bottomRight() + QPoint(1, 1));
}

void HelpWindowTest::unknownTopicLeavesTheViewerWhereItIs()
{
    help_->open("No such page");
    // An unknown topic on the first open leaves the viewer at 0. A later unknown topic keeps the
    // last position, while topic() still stores the text.
    QCOMPARE(help_->viewerPosition(), 0);
    help_->open("Internet");
    help_->open("Reports: not in this manual");
    QCOMPARE(help_->viewerPosition(), positionOf("Internet"));
    QCOMPARE(help_->topic(), QString("Reports: not in this manual"));
}

void HelpWindowTest::openingAgainOnlyMoves()
{
    help_->open("Introduction");
    // Moving and resizing give a geometry that a fresh placement would not produce.
    help_->move(help_->pos() - QPoint(40, 30));
    help_->resize(help_->size() - QSize(50, 20));
    const QRect placed = help_->geometry();
    // Opened again while visible: a changed document is not reloaded either.
    writeManual("{\\rtf1{\\*\\bkmkstart Other}Other\\par}");
    help_->open("Internet");
    QCOMPARE(help_->geometry(), placed);
    QCOMPARE(help_->viewerPosition(), positionOf("Internet"));
    // Hidden and opened again: placed afresh, the document read again.
    help_->hide();
    // After hiding, opening again reads the rewritten file (only "Other") and places the window
    // afresh.
    help_->open("Other");
    QCOMPARE(help_->bookmarks(), QStringList{"Other"});
    QVERIFY(help_->geometry() != placed);
}

void HelpWindowTest::searchFindsForwardAndNextBecomesDefault()
{
    help_->open("Introduction");
    QTest::keyClicks(field(), "apple");
    // Typing in the field makes Search the default button. After a hit, Next takes over.
    QVERIFY(button("helpSearch")->isDefault());
    button("helpSearch")->click();
    auto* viewer = help_->findChild<QTextBrowser*>("helpViewer");
    QCOMPARE(viewer->textCursor().selectedText(), QString("apple"));
    QVERIFY(viewer->textCursor().position() < positionOf("Backup to disk"));
    QVERIFY(button("helpNext")->isDefault());
    QVERIFY(!button("helpSearch")->isDefault());

    // Next finds "Apple" after the Backup to disk bookmark even though "apple" was typed.
    button("helpNext")->click();  // the search ignores case
    QCOMPARE(viewer->textCursor().selectedText(), QString("Apple"));
    QVERIFY(viewer->textCursor().position() > positionOf("Backup to disk"));

    // A third search finds nothing more: no notice is given, the field text is selected, and
    // neither button is the default.
    button("helpNext")->click();  // no more: no message, the text selected
    QVERIFY(notices_.isEmpty());
    QCOMPARE(field()->selectedText(), QString("apple"));
    QVERIFY(!button("helpNext")->isDefault());
    QVERIFY(!button("helpSearch")->isDefault());
}

void HelpWindowTest::searchNotFoundIsReportedAndSelectsTheText()
{
    help_->open("Backup to disk");
    QTest::keyClicks(field(), "banana");
    // Enter in the field searches. A failed search gives the single notice "Not found" and leaves
    // the viewer where it was.
    QTest::keyClick(field(), Qt::Key_Return);  // Enter in the field searches
    QCOMPARE(notices_, QStringList{"Not found"});
    QCOMPARE(field()->selectedText(), QString("banana"));
    QVERIFY(!button("helpNext")->isDefault());
    QVERIFY(!button("helpSearch")->isDefault());
    QCOMPARE(help_->viewerPosition(), positionOf("Backup to disk"));
}

void HelpWindowTest::missingOrDamagedDocumentShowsWhy()
{
    const QString missing = dir_.filePath("absent.rtf");
    help_->setDocumentPath(missing);
    help_->open("Internet");
    auto* viewer = help_->findChild<QTextBrowser*>("helpViewer");
    // A missing file puts its path into the viewer and leaves no bookmarks.
    QVERIFY(viewer->toPlainText().contains(missing));
    QVERIFY(help_->bookmarks().isEmpty());

    // Hidden first so that the next open reads the new file.
    help_->hide();
    help_->setDocumentPath(writeManual("plain text, not a manual"));
    help_->open("Internet");
    QVERIFY(viewer->toPlainText().contains("not in the RTF format"));
}

void HelpWindowTest::escapeHides()
{
    help_->open("Internet");
    // Escape hides the window, and so does the Close button.
    QTest::keyClick(help_.get(), Qt::Key_Escape);
    QVERIFY(!help_->isVisible());
    help_->open("Internet");
    button("helpClose")->click();
    QVERIFY(!help_->isVisible());
}

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
