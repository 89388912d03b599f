#pragma once

// The reader of our user manuals, without Qt: turns the RTF our manuals use
// into paragraphs of formatted runs, bookmarks and links (RtfReader turns the
// result into a QTextDocument).
//
// Read: groups; \par \line \tab; \b \i \ul \ulnone \plain; \fs \cf (with the
// colour table); \pard \li \fi \sb \sa; \'hh in code page 1252; \uN with \ucN;
// \bkmkstart; HYPERLINK fields with their result (an "\l" target becomes
// "#name"). The font table, style sheet, info group, pictures, objects and
// every ignorable destination are skipped, and so is any unknown control word.
//
// Guarantees for any input, however damaged: one pass over the bytes (linear
// time), groups nested at most kMaxRtfDepth deep (deeper input is refused
// with an error), numeric parameters saturated to a fixed range, names and
// field instructions cut at a fixed length. A document that ends early (a
// truncated file) or closes more groups than it opens is read as far as it
// goes; only input that is not RTF at all, or is nested too deep, gives an
// error instead of a document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex::desktop {

inline constexpr int kMaxRtfDepth = 256;
// Numeric parameters are clamped to +-this (more than any twips or size).
inline constexpr int kMaxRtfParameter = 10'000'000;

struct RtfColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RtfColor&) const = default;
};

struct RtfCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;                // \fs: font size in half points
    std::optional<RtfColor> color;      // \cf: none is the default colour
    bool operator==(const RtfCharFormat&) const = default;
};

// A piece of a paragraph: text in one format, or (text empty) the place of a
// bookmark. `href` is set inside the result of a HYPERLINK field.
struct RtfRun {
    std::string text;                   // UTF-8; "\n" is a line break
    RtfCharFormat format;
    std::string href;
    std::string bookmark;
};

struct RtfParagraph {
    int leftIndent = 0;                 // \li, twips
    int firstIndent = 0;                // \fi, twips (negative: hanging)
    int spaceBefore = 0;                // \sb, twips
    int spaceAfter = 0;                 // \sa, twips
    std::vector<RtfRun> runs;
};

struct RtfDocument {
    std::vector<RtfParagraph> paragraphs;
    std::vector<std::string> bookmarks; // in document order, each name once
};

struct RtfParseResult {
    std::optional<RtfDocument> document;
    std::string error;                  // set when there is no document
    bool ok() const { return document.has_value(); }
};

RtfParseResult parseRtf(std::string_view input);

// The Unicode code point of byte `b` in code page 1252 (unassigned bytes
// give U+FFFD).
char32_t cp1252ToUnicode(unsigned char b);

} // namespace ulvex::desktop
