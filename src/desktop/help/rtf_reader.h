#pragma once

// RtfReader: our user manuals (RTF) as a QTextDocument for the help window.
// The parse itself is rtf_parser.h (no Qt); this part lays the result out:
// each bookmark becomes an anchor name on the text that follows it, each
// link an anchor with its target, indents and sizes become block and
// character formats.

#include "desktop/help/rtf_parser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>

class QTextDocument;

namespace ulvex::desktop {

// Help documents larger than this are refused (ours are well below 1 MiB).
inline constexpr qint64 kMaxHelpDocumentBytes = 16 * 1024 * 1024;

struct RtfReadResult {
    std::unique_ptr<QTextDocument> document;  // null when error is set
    QStringList bookmarks;                    // in document order
    QString error;
    bool ok() const { return document != nullptr; }
};

class RtfReader {
public:
    static RtfReadResult readFile(const QString& path);
    static RtfReadResult read(std::string_view rtf);
    static std::unique_ptr<QTextDocument> layOut(const RtfDocument& parsed);
};

// Position of bookmark `name` in a document laid out by RtfReader, or -1.
int bookmarkPosition(const QTextDocument& document, const QString& name);

} // namespace ulvex::desktop
