// The shipped manuals against the shipped language file: every help text of
// every language leads to a section of that language's manual, and every
// link inside a manual to one of its bookmarks.

#include "common/language.h"
#include "desktop/help/help_topic.h"
#include "desktop/help/rtf_reader.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <filesystem>

using namespace ulvex;
using namespace ulvex::desktop;

namespace {

// ULVEX_SOURCE_DIR comes from the build, so the test reads the language file and manuals kept in
// the source tree.
const std::filesystem::path kDataFolder = std::filesystem::path(ULVEX_SOURCE_DIR) / "data";

} // namespace

class HelpManualsTest : public QObject {
    Q_OBJECT
private slots:
    void everyHelpTopicIsABookmarkOfItsManual_data();
    void everyHelpTopicIsABookmarkOfItsManual();
};

void HelpManualsTest::everyHelpTopicIsABookmarkOfItsManual_data()
{
    QTest::addColumn<QString>("language");
    // One row per language named in the language file. At least two languages are required.
    const std::vector<std::string> languages = languageNames(kDataFolder / kLanguageFileName);
    QVERIFY(languages.size() >= 2);
    for (const std::string& language : languages)
        QTest::newRow(language.c_str()) << QString::fromStdString(language);
}

void HelpManualsTest::everyHelpTopicIsABookmarkOfItsManual()
{
    QFETCH(QString, language);
    LanguageTexts texts;
    // The language is set before loading, so helpDocument() names that language's manual, with the
    // default name passed as well.
    texts.setCurrentLanguage(language.toStdString());
    QVERIFY(texts.LoadLanguage(kDataFolder / kLanguageFileName, kHighestLanguageText,
                               kDataFolder / kDefaultHelpDocumentName));
    const RtfReadResult manual = RtfReader::readFile(QString::fromStdString(texts.helpDocument().string()));
    QVERIFY2(manual.ok(), qPrintable(manual.error));

    // Help texts 1 to kHelpTextCount must each be non-empty, match a bookmark, and that bookmark
    // must have a position in the document.
    for (int n = 1; n <= kHelpTextCount; ++n) {
        const QString topic = QString::fromStdString(texts.helpText(n));
        QVERIFY2(!topic.isEmpty(), qPrintable(QString("help%1 is empty").arg(n)));
        const QString bookmark = bookmarkForTopic(manual.bookmarks, topic);
        QVERIFY2(!bookmark.isEmpty(), qPrintable(QString("help%1 \"%2\" has no section").arg(n).arg(topic)));
        QVERIFY(bookmarkPosition(*manual.document, bookmark) >= 0);
    }

    for (QTextBlock block = manual.document->begin(); block.isValid(); block = block.next()) {
        // Every text fragment is checked. An anchor starting with '#' is an internal link, and the
        // name after '#' must be one of the bookmarks.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (href.startsWith('#'))
                QVERIFY2(manual.bookmarks.contains(href.mid(1)), qPrintable("broken link " + href));
        }
    }
}

QTEST_MAIN(HelpManualsTest)
#include "help_manuals_test.moc"
