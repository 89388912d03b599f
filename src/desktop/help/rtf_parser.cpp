/*
 * Reads RTF in one forward pass over the input, dispatching braces, control words and plain bytes.
 * The Parser keeps a stack of GroupState copies, so each group inherits its parent's formatting
 * and destination and drops its own changes when it closes. Plain characters pass through
 * character(), which routes them by the current destination into the runs of the open paragraph, a
 * field instruction, a bookmark name or the colour table. A \par closes the paragraph with the
 * group's indents, and closing a bookmark group inserts an empty marker run. A \fldrslt group
 * takes its href from the instruction of the innermost open field.
 */
#include "desktop/help/rtf_parser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <utility>

namespace ulvex::desktop {

namespace {

constexpr std::size_t kMaxNameBytes = 255;          // bookmark names
constexpr std::size_t kMaxInstructionBytes = 4096;  // field instructions
constexpr std::size_t kMaxColors = 1024;
// A longer word becomes empty in controlAt, so it matches no word and is treated as unknown.
constexpr std::size_t kMaxWordLength = 32;          // longer words are unknown
constexpr int kMaxUnicodeSkip = 16;

// Groups whose content is never shown.
constexpr std::array<std::string_view, 44> kSkippedDestinations = {
    "annotation", "atnauthor", "atnid", "author", "bkmkend", "buptim", "comment",
    "creatim", "datastore", "doccomm", "filetbl", "fonttbl", "footer", "footerf",
    "footerl", "footerr", "footnote", "generator", "header", "headerf", "headerl",
    "headerr", "info", "keywords", "latentstyles", "listoverridetable", "listtable",
    "nonshppict", "object", "operator", "pict", "printim", "revtbl", "revtim", "rsidtbl",
    "shp", "stylesheet", "subject", "tc", "template", "themedata", "title", "xe",
    "xmlnstbl",
};

// Where character() sends a character in the current group: Text builds runs, Skip drops it,
// FieldInstruction and Bookmark collect it into the open field or bookmark name, and ColorTable
// reacts only to ';'.
enum class Destination { Text, Skip, FieldInstruction, Bookmark, ColorTable };

// Everything a group inherits: openGroup copies the top entry, so a change such as \b inside a
// group ends when the group closes. Paragraph indents and spacing live here too and are read at
// \par.
struct GroupState {
    RtfCharFormat format;
    int leftIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    Destination destination = Destination::Text;
    bool ownsBookmark = false;  // this group started the bookmark being read
    int unicodeSkip = 1;        // \uc: characters that follow each \u
    // Link target for text read in this group; set by \fldrslt and copied into nested groups.
    std::string href;
};

// A \field whose group is still open; closeGroup drops it together with that group.
struct OpenField {
    std::size_t depth = 0;      // the group that holds \field
    std::string instruction;
};

// Encodes one code point as UTF-8. Example: U+00E9 takes the two-byte branch, 0xC0|(0xE9>>6) gives
// 0xC3 and 0x80|(0xE9&0x3F) gives 0xA9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex character so that \'hh can reject a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Setting bit 0x20 on both sides folds ASCII letter case; used to spot the HYPERLINK keyword
    // whatever its case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// Next token of a field instruction: a quoted text or a word.
std::string_view nextToken(std::string_view& rest)
{
    rest = trimmed(rest);
    if (rest.empty())
        return {};
    // A quoted token ends at the next quote; one with no closing quote takes everything that is
    // left.
    if (rest.front() == '"') {
        std::size_t end = rest.find('"', 1);
        std::string_view token = rest.substr(1, end == std::string_view::npos ? rest.npos : end - 1);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return token;
    }
    // With no space left, find gives npos and min keeps the whole remainder as the token.
    std::size_t end = std::min(rest.find(' '), rest.size());
    std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// The target of a HYPERLINK field: its address, "#name" for a bookmark of
// the document (the \l switch), or empty for any other field.
std::string linkTarget(std::string_view instruction)
{
    // Example: HYPERLINK \l "Setup" leaves the address empty and returns "#Setup". The first token
    // that is not a switch becomes the address; later plain tokens are ignored.
    std::string_view rest = instruction;
    if (!equalsIgnoringCase(nextToken(rest), "HYPERLINK"))
        return {};
    std::string address;
    std::string bookmark;
    // Each nextToken call consumes at least one character of non-blank text, so the loop ends.
    while (!trimmed(rest).empty()) {
        std::string_view token = nextToken(rest);
        if (token == "\\l") {
            bookmark = std::string(nextToken(rest));
        } else if (token == "\\o" || token == "\\t" || token == "\\m") {
            nextToken(rest);  // their argument is no part of the target
        } else if (!token.empty() && token.front() == '\\') {
            // other switches take no argument
        } else if (address.empty()) {
            address = std::string(token);
        }
    }
    if (!bookmark.empty())
        address += "#" + bookmark;
    return address;
}

int clampParameter(long long value)
{
    // Narrows safely to int: controlAt has already saturated the value one past the limit, so
    // 99999999999 arrives here and leaves as 10,000,000.
    return static_cast<int>(std::clamp<long long>(value, -kMaxRtfParameter, kMaxRtfParameter));
}

class Parser {
public:
    explicit Parser(std::string_view input) : in_(input) {}

    RtfParseResult run();

private:
    GroupState& state() { return stack_.back(); }
    bool openGroup();
    void closeGroup();
    void controlAt();
    void controlWord(std::string_view word, bool hasParameter, int parameter);
    void controlSymbol(char symbol);
    void character(char32_t cp);
    void textCharacter(char32_t cp);
    void unicodeCharacter(int parameter);
    void endParagraph();
    void finishParagraph(const GroupState& s);
    void addBookmark(std::string_view name);
    void skipBinary(int count);

    std::string_view in_;
    std::size_t pos_ = 0;
    // The bottom entry is the state outside every group; closeGroup never pops it, so state()
    // always has an entry.
    std::vector<GroupState> stack_{GroupState{}};
    std::vector<OpenField> fields_;
    // Colour table entries by index; nullopt marks an entry with no components, which means the
    // default colour.
    std::vector<std::optional<RtfColor>> colors_;
    RtfColor pendingColor_;
    bool pendingColorSet_ = false;
    bool ignorableNext_ = false;   // \* was seen: an unknown destination is skipped
    int skipCount_ = 0;            // characters still to skip after \u
    char32_t highSurrogate_ = 0;
    std::string bookmarkName_;
    std::unordered_set<std::string> bookmarkNames_;  // each name is listed once
    RtfParagraph paragraph_;
    RtfDocument document_;
    bool tooDeep_ = false;
};

RtfParseResult Parser::run()
{
    std::string_view start = in_.substr(std::min(in_.find_first_not_of(" \t\r\n"), in_.size()));
    // Looks past leading whitespace, so input of whitespace alone counts as empty.
    if (start.empty())
        return {std::nullopt, "The document is empty."};
    if (start.substr(0, 5) != "{\\rtf")
        return {std::nullopt, "The document is not in the RTF format."};

    while (pos_ < in_.size()) {
        const char c = in_[pos_];
        if (c == '{') {
            ++pos_;
            if (!openGroup())
                return {std::nullopt, "The document is damaged: its groups are nested more than " +
                                          std::to_string(kMaxRtfDepth) + " deep."};
        } else if (c == '}') {
            ++pos_;
            closeGroup();
        } else if (c == '\\') {
            controlAt();
        } else {
            ++pos_;
            // Raw line breaks only lay out the RTF source; breaks in the text come from \par and
            // \line.
            if (c == '\r' || c == '\n')
                continue;
            character(cp1252ToUnicode(static_cast<unsigned char>(c)));
        }
    }
    if (!paragraph_.runs.empty())
        finishParagraph(state());  // a document cut short keeps its last text
    return {std::move(document_), {}};
}

bool Parser::openGroup()
{
    skipCount_ = 0;
    // The base entry does not count: with kMaxRtfDepth 256, the 256th nested brace still opens and
    // the 257th fails the whole parse.
    if (stack_.size() > static_cast<std::size_t>(kMaxRtfDepth))
        return false;
    GroupState inner = state();
    // Children inherit the Bookmark destination but not ownership, so only the group that read
    // \bkmkstart adds the bookmark when it closes.
    inner.ownsBookmark = false;
    stack_.push_back(std::move(inner));
    ignorableNext_ = false;
    return true;
}

void Parser::closeGroup()
{
    skipCount_ = 0;
    ignorableNext_ = false;
    if (stack_.size() <= 1)
        return;  // more closing braces than opening ones: ignore the extra
    if (state().ownsBookmark)
        addBookmark(trimmed(bookmarkName_));
    // A field's depth is the stack index of its group, and stack_.size()-1 is the index of the
    // closing group, so this drops fields opened here or deeper.
    while (!fields_.empty() && fields_.back().depth >= stack_.size() - 1)
        fields_.pop_back();
    stack_.pop_back();
}

void Parser::controlAt()
{
    ++pos_;  // the backslash
    if (pos_ >= in_.size())
        return;
    if (!isLetter(in_[pos_])) {
        const char symbol = in_[pos_++];
        if (symbol == '\'') {
            int high = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
            int low = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
            if (high < 0 || low < 0)
                return;  // a broken escape is dropped
            pos_ += 2;
            character(cp1252ToUnicode(static_cast<unsigned char>(high * 16 + low)));
            return;
        }
        controlSymbol(symbol);
        return;
    }
    const std::size_t wordStart = pos_;
    while (pos_ < in_.size() && isLetter(in_[pos_]))
        ++pos_;
    std::string_view word = in_.substr(wordStart, pos_ - wordStart);
    if (word.size() > kMaxWordLength)
        word = {};  // no known word is this long
    bool negative = false;
    // A minus counts only when a digit follows; in \li- the word has no parameter and the '-'
    // stays as text.
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && isDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    bool hasParameter = false;
    long long value = 0;
    while (pos_ < in_.size() && isDigit(in_[pos_])) {
        hasParameter = true;
        // Saturating one past the limit keeps a long digit string from overflowing long long.
        value = std::min<long long>(value * 10 + (in_[pos_] - '0'), kMaxRtfParameter + 1LL);
        ++pos_;
    }
    // One space after a control word is its delimiter, not text.
    if (pos_ < in_.size() && in_[pos_] == ' ')
        ++pos_;
    controlWord(word, hasParameter, clampParameter(negative ? -value : value));
}

void Parser::controlSymbol(char symbol)
{
    switch (symbol) {
    case '\\': case '{': case '}':
        character(static_cast<unsigned char>(symbol));
        break;
    case '~':
        character(0x00A0);
        break;
    case '_':
        character(0x2011);
        break;
    case '*':
        ignorableNext_ = true;
        break;
    // A backslash before a raw line break acts as \par, and one before a raw tab acts as \tab.
    case '\r': case '\n':
        controlWord("par", false, 0);
        break;
    case '\t':
        controlWord("tab", false, 0);
        break;
    default:
        if (skipCount_ > 0)
            --skipCount_;
        break;  // \- (optional hyphen), \| and unknown symbols show nothing
    }
}

void Parser::controlWord(std::string_view word, bool hasParameter, int parameter)
{
    // Taken before any early return, so \* never outlives the control word right after it.
    const bool ignorable = std::exchange(ignorableNext_, false);
    // \bin comes before the Skip check because its raw bytes must be jumped over even in skipped
    // groups; otherwise braces among them would be parsed.
    if (word == "bin") {
        skipBinary(parameter);
        return;
    }
    GroupState& s = state();
    if (s.destination == Destination::Skip)
        return;
    if (skipCount_ > 0 && word != "par") {
        --skipCount_;  // a control word stands in for one skipped character
        return;
    }
    // Example: {\colortbl;\red255\green0\blue0;} yields entry 0 empty (the default colour) and
    // entry 1 with red 255, so \cf1 selects it.
    if (s.destination == Destination::ColorTable) {
        const auto component = static_cast<std::uint8_t>(std::clamp(parameter, 0, 255));
        if (word == "red") pendingColor_.red = component;
        else if (word == "green") pendingColor_.green = component;
        else if (word == "blue") pendingColor_.blue = component;
        else return;
        pendingColorSet_ = true;
        return;
    }
    // A toggle turns on with no parameter or a non-zero one: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParameter || parameter != 0;

    // Formatting words change only this group's state; \fs without a positive parameter falls back
    // to 24 half points.
    if (word == "par") endParagraph();
    else if (word == "line") character('\n');
    else if (word == "tab") character('\t');
    else if (word == "emdash") character(0x2014);
    else if (word == "endash") character(0x2013);
    else if (word == "bullet") character(0x2022);
    else if (word == "lquote") character(0x2018);
    else if (word == "rquote") character(0x2019);
    else if (word == "ldblquote") character(0x201C);
    else if (word == "rdblquote") character(0x201D);
    else if (word == "u") unicodeCharacter(parameter);
    else if (word == "uc") s.unicodeSkip = std::clamp(parameter, 0, kMaxUnicodeSkip);
    else if (word == "b") s.format.bold = on;
    else if (word == "i") s.format.italic = on;
    else if (word == "ul") s.format.underline = on;
    else if (word == "ulnone") s.format.underline = false;
    else if (word == "fs") s.format.halfPoints = hasParameter && parameter > 0 ? parameter : 24;
    else if (word == "cf") {
        // An index outside the table gives the default colour, as does an entry with no
        // components.
        s.format.color = parameter >= 0 && static_cast<std::size_t>(parameter) < colors_.size()
                             ? colors_[static_cast<std::size_t>(parameter)]
                             : std::nullopt;
    } else if (word == "plain") s.format = RtfCharFormat{};
    else if (word == "pard") s.leftIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
    else if (word == "li") s.leftIndent = parameter;
    else if (word == "fi") s.firstIndent = parameter;
    else if (word == "sb") s.spaceBefore = parameter;
    else if (word == "sa") s.spaceAfter = parameter;
    else if (word == "colortbl") {
        // A second colour table replaces the first.
        s.destination = Destination::ColorTable;
        colors_.clear();
        pendingColorSet_ = false;
        pendingColor_ = {};
    } else if (word == "field") {
        if (!fields_.empty() && fields_.back().depth == stack_.size() - 1)
            fields_.back().instruction.clear();  // a second field in one group replaces the first
        else
            fields_.push_back({stack_.size() - 1, {}});
    } else if (word == "fldinst") {
        // \fldinst outside any field is skipped, since there is no field to collect its
        // instruction into.
        s.destination = fields_.empty() ? Destination::Skip : Destination::FieldInstruction;
    } else if (word == "fldrslt") {
        if (!fields_.empty()) {
            // The instruction group has closed by now, so the target is complete; a field that is
            // not a hyperlink keeps the inherited href.
            std::string target = linkTarget(fields_.back().instruction);
            if (!target.empty())
                s.href = std::move(target);
        }
    } else if (word == "bkmkstart") {
        s.destination = Destination::Bookmark;
        s.ownsBookmark = true;
        bookmarkName_.clear();
    } else if (ignorable ||
               std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
                   kSkippedDestinations.end()) {
        // Known non-text destinations, and any unknown word marked by \*, hide this group and
        // every group inside it.
        s.destination = Destination::Skip;
    }
    // Any other control word changes nothing we show.
}

void Parser::skipBinary(int count)
{
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    // A negative count skips nothing, and the jump stops at the end of the input.
    pos_ += std::min(n, in_.size() - pos_);
}

void Parser::unicodeCharacter(int parameter)
{
    char32_t cp = static_cast<char32_t>(parameter < 0 ? parameter + 65536 : parameter) & 0xFFFF;
    const int skip = state().unicodeSkip;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        highSurrogate_ = cp;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF && highSurrogate_ != 0) {
        character(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00));
    } else {
        character(cp);
    }
    // Set after the output, so the fallback characters that follow are dropped rather than the
    // Unicode character itself.
    skipCount_ = skip;
}

void Parser::character(char32_t cp)
{
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    // A pending high surrogate survives skipped fallback characters, which return above, but any
    // other character clears it.
    if (cp != 0 && !(cp >= 0xD800 && cp <= 0xDBFF))
        highSurrogate_ = 0;
    GroupState& s = state();
    switch (s.destination) {
    case Destination::Text:
        textCharacter(cp);
        break;
    case Destination::FieldInstruction:
        if (fields_.back().instruction.size() < kMaxInstructionBytes)
            appendUtf8(fields_.back().instruction, cp);
        break;
    case Destination::Bookmark:
        if (bookmarkName_.size() < kMaxNameBytes && cp >= 0x20)
            appendUtf8(bookmarkName_, cp);
        break;
    case Destination::ColorTable:
        // ';' closes one table entry. Entries past kMaxColors are dropped, so \cf indices beyond
        // the cap get the default colour.
        if (cp == ';') {
            colors_.push_back(pendingColorSet_ ? std::optional(pendingColor_) : std::nullopt);
            if (colors_.size() > kMaxColors)
                colors_.pop_back();
            pendingColor_ = {};
            pendingColorSet_ = false;
        }
        break;
    case Destination::Skip:
        break;
    }
}

void Parser::textCharacter(char32_t cp)
{
    if (cp < 0x20 && cp != '\t' && cp != '\n')
        return;  // stray control bytes show nothing
    const GroupState& s = state();
    std::vector<RtfRun>& runs = paragraph_.runs;
    // A new run starts after a bookmark marker, whose text must stay empty to remain a marker, and
    // whenever the format or link changes.
    if (runs.empty() || !runs.back().bookmark.empty() || !(runs.back().format == s.format) ||
        runs.back().href != s.href)
        runs.push_back(RtfRun{{}, s.format, s.href, {}});
    appendUtf8(runs.back().text, cp);
}

void Parser::endParagraph()
{
    // A \par inside a field instruction or bookmark name does not end a paragraph.
    if (state().destination == Destination::Text)
        finishParagraph(state());
}

void Parser::finishParagraph(const GroupState& s)
{
    // Paragraph properties come from the group state at \par, not from where the paragraph began.
    paragraph_.leftIndent = s.leftIndent;
    paragraph_.firstIndent = s.firstIndent;
    paragraph_.spaceBefore = s.spaceBefore;
    paragraph_.spaceAfter = s.spaceAfter;
    document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = {};
}

void Parser::addBookmark(std::string_view name)
{
    // Names already seen are dropped, so the first place of a name wins.
    if (name.empty() || !bookmarkNames_.emplace(name).second)
        return;
    document_.bookmarks.emplace_back(name);
    paragraph_.runs.push_back(RtfRun{{}, {}, {}, std::string(name)});
}

} // namespace

char32_t cp1252ToUnicode(unsigned char b)
{
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // Only bytes 0x80 to 0x9F need the table; each other byte maps to the code point of the same
    // number.
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80];
    return b;
}

RtfParseResult parseRtf(std::string_view input)
{
    return Parser(input).run();
}

} // namespace ulvex::desktop
