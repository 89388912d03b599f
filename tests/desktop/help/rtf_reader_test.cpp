// The RTF reader of our manuals: a table of small documents for what it
// shows, and damaged input that must give a document or an error, never a
// crash or a hang.

#include "desktop/help/rtf_parser.h"
#include "desktop/help/rtf_reader.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>

using namespace ulvex::desktop;

namespace {

// The shown text, with an invisible bookmark character left out.
QString shownText(const QTextDocument& document)
{
    // toRawText keeps Qt's own separators, U+2029 between blocks and U+2028 for a forced line
    // break, and the lines below turn them into '\n' and '|' so the expected strings in the tables
    // stay readable on one line.
    QString text = document.toRawText();
    text.remove(QChar(0x200B));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('|'));
    return text;
}

QTextCharFormat formatAt(QTextDocument& document, const QString& text)
{
    const QTextCursor found = document.find(text);
    QTextCursor at(&document);
    // A cursor's charFormat() is the format of the character before its position, so the cursor
    // goes one past the match's start: for "the site" found at 4 in "See the site", position 5
    // reads the format of its 't'.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// Wraps "x" in `depth` groups inside the outer \rtf1 group, so the text sits depth + 1 levels
// deep: nested(2) gives {\rtf1 {{x}}} with three open braces.
std::string nested(int depth)
{
    return "{\\rtf1 " + std::string(static_cast<std::size_t>(depth), '{') + "x" +
           std::string(static_cast<std::size_t>(depth), '}') + "}";
}

const char* const kSample =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
    "{\\*\\bkmkstart Start}{\\*\\bkmkend Start}\\pard\\sa120\\b\\fs32 Title\\b0\\fs20\\par"
    "\\pard\\li360\\fi-240 \\'95 caf\\'e9 {\\i x\\u8364?}\\par"
    "See {\\field{\\*\\fldinst{HYPERLINK \\\\l \"Start\"}}{\\fldrslt{\\ul\\cf1 here}}}.\\par}";

} // namespace

class RtfReaderTest : public QObject {
    Q_OBJECT
private slots:
    void showsText_data();
    void showsText();
    void bookmarksAreAnchorsAtTheirText();
    void linksCarryTheirTarget();
    void formatsFollowGroups();
    void paragraphIndents();
    void damagedInput_data();
    void damagedInput();
    void mangledDocumentsNeverCrash();
};

void RtfReaderTest::showsText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("bookmarks");

    // \par ends a paragraph, \line breaks inside one (shown as '|') and \tab gives a tab; the
    // final \par adds no empty line at the end.
    QTest::newRow("paragraphs and breaks")
        << QByteArray("{\\rtf1 Hello\\par World\\line again\\tab end\\par}")
        << QString("Hello\nWorld|again\tend") << QStringList();
    QTest::newRow("escaped characters")
        << QByteArray("{\\rtf1 \\{a\\} b\\\\c\\~d\\emdash e}")
        << QString::fromUtf8("{a} b\\c\u00A0d\u2014e") << QStringList();
    // CR and LF bytes in the source are dropped, while the space before "three" stays.
    QTest::newRow("line ends in the source are not text")
        << QByteArray("{\\rtf1 one\r\ntwo\n three}") << QString("onetwo three") << QStringList();
    QTest::newRow("code page 1252")
        << QByteArray("{\\rtf1 caf\\'e9 \\'80 \\'93x\\'94 \\'83 ge\\'EBrfd}")
        << QString::fromUtf8("café € “x” ƒ geërfd") << QStringList();
    QTest::newRow("unicode with its skip count")
        << QByteArray("{\\rtf1 a\\u8364?b\\uc2\\u8364xyc\\uc0\\u233 d{\\uc1\\u-3? e}}")
        << QString::fromUtf8("a€b€céd\uFFFD e") << QStringList();
    // Negative values are 16-bit units: -10179 + 65536 = 0xD83D and -8704 + 65536 = 0xDE00, a
    // surrogate pair that joins into U+1F600, each with its '?' fallback skipped.
    QTest::newRow("unicode surrogate pair")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8704?!}") << QString::fromUtf8("\U0001F600!") << QStringList();
    QTest::newRow("nested groups")
        << QByteArray("{\\rtf1 a{b{c{d}e}f}g}") << QString("abcdefg") << QStringList();
    // Font, colour and style tables, document info, starred destinations (known or not, with
    // nested groups) and pictures all drop out, leaving only "Text".
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                      "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
                      "{\\*\\generator gen;}{\\*\\unknowndest zzz{nested}}{\\pict\\wmetafile8 0102}Text}")
        << QString("Text") << QStringList();
    // Unknown words with their numeric parameter are ignored, as are the optional hyphen \- and
    // the \| symbol.
    QTest::newRow("unknown control words are skipped")
        << QByteArray("{\\rtf1\\widowctrl\\nosuchword12 a\\-b\\|c}") << QString("abc") << QStringList();
    // \bin3 takes the three bytes after its delimiting space, "}{x", as data, so those braces open
    // and close no group; the next '}' closes the blob and "b" shows.
    QTest::newRow("binary data is skipped")
        << QByteArray("{\\rtf1 a{\\*\\blob\\bin3 }{x}b}") << QString("ab") << QStringList();
    // The second \bkmkstart Intro is a duplicate and is not listed again; a name keeps its inner
    // space.
    QTest::newRow("bookmarks in order, each once")
        << QByteArray("{\\rtf1{\\*\\bkmkstart Intro}{\\*\\bkmkend Intro}Title\\par Body"
                      "{\\*\\bkmkstart Second part}{\\*\\bkmkstart Intro}\\par}")
        << QString("Title\nBody") << QStringList{"Intro", "Second part"};
    // A \' escape inside a bookmark name is decoded as in the text.
    QTest::newRow("bookmark names in code page 1252")
        << QByteArray("{\\rtf1{\\*\\bkmkstart Directe back-up \\'e9}x}")
        << QString("x") << QStringList{QString::fromUtf8("Directe back-up é")};
    QTest::newRow("field results show, instructions do not")
        << QByteArray("{\\rtf1 p{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}q}") << QString("p7q") << QStringList();
}

void RtfReaderTest::showsText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QStringList, bookmarks);
    const RtfReadResult read = RtfReader::read(std::string_view(rtf.constData(), rtf.size()));
    // On failure the reader's error message is the test's message.
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(shownText(*read.document), text);
    QCOMPARE(read.bookmarks, bookmarks);
}

void RtfReaderTest::bookmarksAreAnchorsAtTheirText()
{
    const RtfReadResult read = RtfReader::read(
        "{\\rtf1{\\*\\bkmkstart Top}Title\\par Body {\\*\\bkmkstart Mid}middle\\par"
        "{\\*\\bkmkstart Next}\\par Last{\\*\\bkmkstart End}}");
    QVERIFY(read.ok());
    QTextDocument& doc = *read.document;
    // bookmarkPosition gives the character position of a bookmark's anchor: 0 for one before the
    // first text, -1 for a name the document lacks.
    QCOMPARE(bookmarkPosition(doc, "Top"), 0);
    QCOMPARE(bookmarkPosition(doc, "Mid"), doc.toPlainText().indexOf("middle"));
    // A bookmark at a paragraph's end marks the text that follows it.
    QCOMPARE(bookmarkPosition(doc, "Next"), doc.toPlainText().indexOf("Last"));
    // "End" follows the last text, so it is only asserted to lie past the start of "Last".
    QVERIFY(bookmarkPosition(doc, "End") > doc.toPlainText().indexOf("Last"));
    QCOMPARE(bookmarkPosition(doc, "Nowhere"), -1);
}

void RtfReaderTest::linksCarryTheirTarget()
{
    // The first field keeps its quoted URL whole, space included, and the \o tooltip switch does
    // not enter the href; the second uses \l, a place in the document, which becomes an href
    // starting with '#'.
    const RtfReadResult read = RtfReader::read(
        "{\\rtf1 See {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a b\" \\\\o \"tip\"}}"
        "{\\fldrslt{\\ul the site}}} or {\\field{\\*\\fldinst HYPERLINK \\\\l \"Command line\"}"
        "{\\fldrslt below}} and plain.}");
    QVERIFY2(read.ok(), qPrintable(read.error));
    QTextDocument& doc = *read.document;
    QCOMPARE(shownText(doc), QString("See the site or below and plain."));
    QCOMPARE(formatAt(doc, "the site").anchorHref(), QString("https://example.org/a b"));
    QVERIFY(formatAt(doc, "the site").fontUnderline());
    QCOMPARE(formatAt(doc, "below").anchorHref(), QString("#Command line"));
    // Text after a field's result carries no anchor, so the link format ends with the field group.
    QVERIFY(formatAt(doc, "plain").anchorHref().isEmpty());
    QVERIFY(!formatAt(doc, "plain").isAnchor());
}

void RtfReaderTest::formatsFollowGroups()
{
    const RtfReadResult read = RtfReader::read(
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a{\\b b{\\i c}d\\b0 e}{\\fs40\\cf1 f}{\\ul g\\ulnone h}"
        "{\\b\\i\\plain k}}");
    QVERIFY(read.ok());
    QTextDocument& doc = *read.document;
    struct Expect { const char* text; bool bold; bool italic; bool underline; };
    for (const Expect& e : {Expect{"a", false, false, false}, Expect{"b", true, false, false},
                            Expect{"c", true, true, false}, Expect{"d", true, false, false},
                            Expect{"e", false, false, false}, Expect{"g", false, false, true},
                            Expect{"h", false, false, false}, Expect{"k", false, false, false}}) {
        const QTextCharFormat f = formatAt(doc, e.text);
        QVERIFY2(f.fontWeight() == (e.bold ? QFont::Bold : QFont::Normal), e.text);
        QVERIFY2(f.fontItalic() == e.italic, e.text);
        QVERIFY2(f.fontUnderline() == e.underline, e.text);
    }
    // \fs counts half points, so \fs40 gives 20 points; \cf1 picks red, the first real entry after
    // the table's empty one.
    QCOMPARE(formatAt(doc, "f").fontPointSize(), 20.0);
    QCOMPARE(formatAt(doc, "f").foreground().color(), QColor(255, 0, 0));
    // Outside any format group "a" has the reader's default size of 12 points.
    QCOMPARE(formatAt(doc, "a").fontPointSize(), 12.0);
}

void RtfReaderTest::paragraphIndents()
{
    // Indents in twips are divided by 15, so \li720 gives 48 and \fi-360 gives -24; each \pard
    // resets the paragraph format, which leaves "body" at 0.
    const RtfReadResult read = RtfReader::read(
        "{\\rtf1\\pard\\li720\\fi-360 item\\par\\pard body\\par\\pard\\li-500\\fi-900 odd\\par}");
    QVERIFY(read.ok());
    QTextBlock item = read.document->begin();
    QCOMPARE(item.blockFormat().leftMargin(), 48.0);
    QCOMPARE(item.blockFormat().textIndent(), -24.0);
    QTextBlock body = item.next();
    QCOMPARE(body.blockFormat().leftMargin(), 0.0);
    // A negative indent never pushes text off the page.
    QTextBlock odd = body.next();
    // Both the margin and the first-line indent end at 0 here, not only the margin.
    QCOMPARE(odd.blockFormat().leftMargin(), 0.0);
    QCOMPARE(odd.blockFormat().textIndent(), 0.0);
}

void RtfReaderTest::damagedInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("text");  // checked when readable and not empty

    // Empty input, blank input, or input without the opening {\rtf gives an error rather than an
    // empty document.
    QTest::newRow("empty") << QByteArray("") << false << QString();
    QTest::newRow("blank") << QByteArray(" \r\n ") << false << QString();
    QTest::newRow("not rtf") << QByteArray("Hello {\\b world}") << false << QString();
    // A missing closing brace still yields what was read so far.
    QTest::newRow("truncated in a group") << QByteArray("{\\rtf1 Hello {\\b wor") << true << QString("Hello wor");
    QTest::newRow("truncated in a control word") << QByteArray("{\\rtf1 Hello\\pa") << true << QString("Hello");
    QTest::newRow("truncated after a backslash") << QByteArray("{\\rtf1 Hello\\") << true << QString("Hello");
    // \'zz is no hex pair, so the escape gives nothing and "zz" shows as text; \'4 at the very end
    // gives "4".
    QTest::newRow("truncated escape") << QByteArray("{\\rtf1 a\\'zz b\\'4") << true << QString("azz b4");
    QTest::newRow("truncated field") << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"x") << true << QString("a");
    QTest::newRow("truncated bookmark") << QByteArray("{\\rtf1 a{\\*\\bkmkstart na") << true << QString("a");
    // Stray closing braces do not end the read: "b" after them still shows.
    QTest::newRow("too many closing braces") << QByteArray("{\\rtf1 a}}}b}") << true << QString("ab");
    // Parameters far past the int range must still read; only readability is checked here.
    QTest::newRow("huge numbers")
        << QByteArray("{\\rtf1\\fs99999999999999999999 x\\li-99999999999999999\\fi123456789012345 y"
                      "\\u99999999999 z\\uc999999999 q\\cf4294967296 r\\par}")
        << true << QString();
    // A \bin length past the input's end takes the rest as data, so only "a" shows; a negative
    // length takes none and "b" stays.
    QTest::newRow("huge binary length") << QByteArray("{\\rtf1 a\\bin999999999999 xyz}") << true << QString("a");
    QTest::newRow("negative binary length") << QByteArray("{\\rtf1 a\\bin-5 b}") << true << QString("ab");
    // 200000 'b' bytes make one unknown control word, skipped whole with its delimiting space.
    QTest::newRow("very long control word")
        << QByteArray("{\\rtf1 a\\" + QByteArray(200000, 'b') + " c}") << true << QString("ac");
    // nested(n) opens n + 1 groups, so kMaxRtfDepth - 1 reaches exactly kMaxRtfDepth levels and
    // still reads, while kMaxRtfDepth + 1 is two levels too deep and fails.
    QTest::newRow("nested at the limit") << QByteArray::fromStdString(nested(kMaxRtfDepth - 1)) << true << QString("x");
    QTest::newRow("nested too deep") << QByteArray::fromStdString(nested(kMaxRtfDepth + 1)) << false << QString();
    // A million levels must end in an error, however deep the input goes.
    QTest::newRow("nested very deep") << QByteArray::fromStdString(nested(1'000'000)) << false << QString();
    // A thousand \field words in one group, none with an instruction or result, leave only "a".
    QTest::newRow("many fields in one group")
        << QByteArray("{\\rtf1{" + QByteArray(1000, 'x').replace("x", "\\field ") + "}a}") << true << QString("a");
    // The explicit length of 14 keeps the NUL byte and the bytes after it in the array; the NUL
    // and control bytes are dropped, leaving "a b".
    QTest::newRow("nul and control bytes") << QByteArray("{\\rtf1 a\0\x01\x1f b}", 14) << true << QString("a b");
}

void RtfReaderTest::damagedInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, readable);
    QFETCH(QString, text);
    // The string_view takes the array's size, not a terminating NUL, so rows with embedded NUL
    // bytes reach the reader in full.
    const RtfReadResult read = RtfReader::read(std::string_view(rtf.constData(), rtf.size()));
    QCOMPARE(read.ok(), readable);
    // A failed read must always carry a message.
    if (!readable)
        QVERIFY(!read.error.isEmpty());
    else if (!text.isEmpty())
        QCOMPARE(shownText(*read.document).trimmed(), text);
}

// Cut, flipped and repeated pieces of a real-looking document: every one
// must parse to a document or an error.
void RtfReaderTest::mangledDocumentsNeverCrash()
{
    const std::string sample = kSample;
    // A fixed seed makes every run try the same 3000 inputs, so a failure can be repeated.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string input = sample;
        // One to six edits per round, each working on the result of the ones before.
        const int edits = 1 + random.bounded(6);
        for (int e = 0; e < edits; ++e) {
            // bounded(n) gives 0 to n - 1, so `at` always indexes a byte of the current input.
            const std::size_t at = random.bounded(static_cast<quint32>(input.size()));
            switch (random.bounded(4)) {
            // Case 0 cuts at `at`, case 1 overwrites a byte with any of 256 values, case 2 repeats
            // up to 39 bytes from `at` (fewer near the end) in place, and the rest insert one of
            // '{', '}', '\\', '\'' or '0', the bytes that open groups and escapes.
            case 0: input.resize(at); break;
            case 1: input[at] = static_cast<char>(random.bounded(256)); break;
            case 2: input.insert(at, input.substr(at, random.bounded(40))); break;
            default: input.insert(at, 1, "{}\\'0"[random.bounded(5)]); break;
            }
            // A cut at 0 leaves no byte for a later edit to pick, so the round reads the empty
            // input, which must give an error.
            if (input.empty())
                break;
        }
        const RtfReadResult read = RtfReader::read(input);
        QVERIFY(read.ok() || !read.error.isEmpty());
    }
}

QTEST_MAIN(RtfReaderTest)
#include "rtf_reader_test.moc"
