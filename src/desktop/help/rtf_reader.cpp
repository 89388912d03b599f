/*
 * Turns a help file into a QTextDocument: readFile reads a bounded number of bytes and passes them
 * to read, which runs parseRtf and then layOut. layOut writes one block per paragraph through a
 * QTextCursor, converting twips and half points into Qt formats. It turns bookmark marker runs
 * into anchor names on the next text written. bookmarkPosition later finds such a name by scanning
 * the document's fragments.
 */
#include "desktop/help/rtf_reader.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ulvex::desktop {

namespace {

constexpr int kMaxIndentTwips = 14400;  // ten inches
constexpr double kMinPointSize = 4.0;
constexpr double kMaxPointSize = 96.0;

// Layout distances are in device-independent pixels (96 per inch).
double twipsToPixels(int twips)
{
    // At 1440 twips and 96 pixels per inch, 15 twips make one pixel: 720 twips become 48 pixels.
    return std::clamp(twips, -kMaxIndentTwips, kMaxIndentTwips) / 15.0;
}

QTextBlockFormat blockFormat(const RtfParagraph& paragraph)
{
    QTextBlockFormat format;
    const int left = std::clamp(paragraph.leftIndent, 0, kMaxIndentTwips);
    format.setLeftMargin(twipsToPixels(left));
    // A hanging first line never starts left of the page.
    format.setTextIndent(twipsToPixels(std::max(paragraph.firstIndent, -left)));
    format.setTopMargin(twipsToPixels(std::max(paragraph.spaceBefore, 0)));
    format.setBottomMargin(twipsToPixels(std::max(paragraph.spaceAfter, 0)));
    return format;
}

QTextCharFormat charFormat(const RtfRun& run)
{
    QTextCharFormat format;
    format.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.format.italic);
    format.setFontUnderline(run.format.underline);
    // \fs24 gives 12 points.
    format.setFontPointSize(std::clamp(run.format.halfPoints / 2.0, kMinPointSize, kMaxPointSize));
    if (run.format.color)
        format.setForeground(QColor(run.format.color->red, run.format.color->green, run.format.color->blue));
    if (!run.href.empty()) {
        format.setAnchor(true);
        format.setAnchorHref(QString::fromStdString(run.href));
    }
    return format;
}

} // namespace

RtfReadResult RtfReader::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, {}, QStringLiteral("The help document %1 cannot be opened: %2").arg(path, file.errorString())};
    if (file.size() > kMaxHelpDocumentBytes)
        return {nullptr, {}, QStringLiteral("The help document %1 is too large.").arg(path)};
    // Reading stays bounded even if the file grows after the size check.
    const QByteArray bytes = file.read(kMaxHelpDocumentBytes + 1);
    RtfReadResult result = read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!result.ok())
        result.error = QStringLiteral("The help document %1 cannot be read. %2").arg(path, result.error);
    return result;
}

RtfReadResult RtfReader::read(std::string_view rtf)
{
    RtfParseResult parsed = parseRtf(rtf);
    if (!parsed.ok())
        return {nullptr, {}, QString::fromStdString(parsed.error)};
    RtfReadResult result;
    result.document = layOut(*parsed.document);
    for (const std::string& name : parsed.document->bookmarks)
        result.bookmarks << QString::fromStdString(name);
    return result;
}

std::unique_ptr<QTextDocument> RtfReader::layOut(const RtfDocument& parsed)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QStringList pendingNames;  // bookmarks waiting for the text they mark
    bool firstBlock = true;
    for (const RtfParagraph& paragraph : parsed.paragraphs) {
        // A new QTextDocument already holds one empty block, so the first paragraph formats it
        // instead of inserting another.
        if (firstBlock)
            cursor.setBlockFormat(blockFormat(paragraph));
        else
            cursor.insertBlock(blockFormat(paragraph));
        firstBlock = false;
        for (const RtfRun& run : paragraph.runs) {
            // Names wait for the next text run and become its anchor names, so a jump lands on the
            // first character after the bookmark.
            if (!run.bookmark.empty()) {
                pendingNames << QString::fromStdString(run.bookmark);
                continue;
            }
            QTextCharFormat format = charFormat(run);
            if (!pendingNames.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorNames(pendingNames);
                pendingNames.clear();
            }
            QString text = QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size()));
            // The line separator keeps a \line break inside the block; inserting '\n' would start
            // a new block.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            cursor.insertText(text, format);
        }
    }
    if (!pendingNames.isEmpty()) {
        // Bookmarks at the very end mark an invisible character.
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames(pendingNames);
        cursor.insertText(QString(QChar(0x200B)), format);
    }
    return document;
}

int bookmarkPosition(const QTextDocument& document, const QString& name)
{
    // Returns the position of the first fragment whose anchor names include `name`, or -1 when
    // none does.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().anchorNames().contains(name))
                return fragment.position();
        }
    }
    return -1;
}

} // namespace ulvex::desktop
