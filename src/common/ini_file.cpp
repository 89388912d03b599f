/*
 * Keeps an INI file as a list of sections, each a list of raw lines, so that text() writes back
 * every untouched line exactly as it was read. Section 0 holds the lines before the first header
 * and is never found by name or erased. Lookups walk the named sections from index 1, take the
 * first case-folded match, then use a per-section index from folded key to line that is built
 * lazily. Reads strip blanks and quotes through valueOf on the stored raw line; writes rebuild the
 * raw text of only the one line they set.
 */
#include "common/ini_file.h"

#include "platform/ascii_case.h"

#include <charconv>
#include <limits>

namespace ulvex {

namespace {

constexpr std::string_view kBlanks = " \t";

// A value as read: trimmed, one enclosing pair of quotes removed.
std::string valueOf(std::string_view raw)
{
    // Only called on entry lines, which always hold an '='; the value is everything after the
    // first one, so "a=b=c" reads as "b=c".
    std::size_t eq = raw.find('=');
    std::string_view value = trimView(raw.substr(eq + 1));
    // One pair only, so the line k=""a"" reads as "a" with its quotes kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Line breaks cannot live in a single-line value or name.
std::string singleLine(std::string_view text, char replacement)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = replacement;
    return out;
}

std::string valueForWriting(std::string_view value)
{
    // Quoting is what lets a value survive valueOf: " x" is written in quotes so its blank is not
    // trimmed, and a value already in quotes gains a second pair so only the outer one is
    // stripped.
    std::string line = singleLine(value, ' ');
    bool padded = !line.empty() && (kBlanks.find(line.front()) != std::string_view::npos ||
                                    kBlanks.find(line.back()) != std::string_view::npos);
    bool quoted = line.size() >= 2 && line.front() == '"' && line.back() == '"';
    if (padded || quoted)
        return '"' + line + '"';
    return line;
}

std::string keyForWriting(std::string_view key)
{
    // Line breaks and '=' become '_': a break would split the line, and an '=' would end the key
    // early on the next read, so "a=b" is written as the key "a_b".
    std::string out = singleLine(trimView(key), '_');
    for (char& c : out)
        if (c == '=')
            c = '_';
    return out;
}

bool isSectionHeader(std::string_view trimmed)
{
    // Any line starting with '[' is a header, even one holding '=' or lacking ']'.
    return !trimmed.empty() && trimmed.front() == '[';
}

std::string sectionNameOf(std::string_view trimmed)
{
    std::string_view inner = trimmed.substr(1);
    // Without ']' the rest of the line is the name; "[ Main" gives "Main".
    std::size_t close = inner.find(']');
    if (close != std::string_view::npos)
        inner = inner.substr(0, close);
    return std::string(trimView(inner));
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return asciiEqualsNoCase(a, b);
}

std::optional<long long> parseWholeNumber(std::string_view text)
{
    text = trimView(text);
    // One leading '+' is allowed because from_chars accepts only '-'; a second one, as in "++5",
    // is rejected.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text out of range fails in from_chars, and trailing characters such as the "x" in "5x" fail
    // the end check.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile ini;
    // Section 0 always exists after parsing, so lines before any header have a place.
    ini.sections_.emplace_back();
    // Editors may save a UTF-8 file with a byte order mark (some add one to
    // a file that has one already); it would hide the first section header.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    while (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    for (std::string_view line : splitLines(text)) {
        std::string_view trimmed = trimView(line);
        if (isSectionHeader(trimmed)) {
            Section section;
            section.name = sectionNameOf(trimmed);
            section.headerRaw = std::string(line);
            ini.sections_.push_back(std::move(section));
            continue;
        }
        Line entry;
        entry.raw = std::string(line);
        std::size_t eq = line.find('=');
        // A line with '=' is an entry unless its trimmed text starts with ';'; lines without '='
        // are kept as raw lines that are never keys.
        if (eq != std::string_view::npos && !trimmed.starts_with(';')) {
            entry.isEntry = true;
            entry.key = std::string(trimView(line.substr(0, eq)));
        }
        ini.sections_.back().lines.push_back(std::move(entry));
    }
    return ini;
}

FileReadStatus IniFile::load(const std::filesystem::path& file, std::string* error)
{
    std::string content;
    FileReadStatus status = readWholeFile(file, content, error);
    if (status == FileReadStatus::Missing)
        *this = IniFile();
    else if (status == FileReadStatus::Ok)
        *this = parse(content);
    return status;
}

bool IniFile::save(const std::filesystem::path& file, std::string* error) const
{
    return writeFileAtomically(file, text(), error);
}

std::string IniFile::text() const
{
    std::string out;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        // Section 0 has no header line of its own; each later section writes its header as stored.
        if (s > 0) {
            out += section.headerRaw;
            out += "\r\n";
        }
        for (const Line& line : section.lines) {
            out += line.raw;
            out += "\r\n";
        }
    }
    return out;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const
{
    // Starts at 1 so that the header-less section 0 never matches, and returns the first of
    // duplicate sections.
    for (std::size_t s = 1; s < sections_.size(); ++s)
        if (equalsNoCase(sections_[s].name, trimView(name)))
            return &sections_[s];
    return nullptr;
}

IniFile::Section* IniFile::findSection(std::string_view name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniFile::Line* IniFile::findEntry(const Section& section, std::string_view key)
{
    if (!section.indexed) {
        section.index.clear();
        for (std::size_t i = 0; i < section.lines.size(); ++i)
            if (section.lines[i].isEntry)
                section.index.emplace(asciiLowerCase(section.lines[i].key), i);
        section.indexed = true;
    }
    auto it = section.index.find(asciiLowerCase(trimView(key)));
    return it == section.index.end() ? nullptr : &section.lines[it->second];
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (std::size_t s = 1; s < sections_.size(); ++s) {
        bool seen = false;
        // Keeps the spelling of the first occurrence and drops later names that differ only in
        // case.
        for (const std::string& name : names)
            seen = seen || equalsNoCase(name, sections_[s].name);
        if (!seen)
            names.push_back(sections_[s].name);
    }
    return names;
}

bool IniFile::hasSection(std::string_view section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    return find(section, key).has_value();
}

std::vector<std::pair<std::string, std::string>>
IniFile::sectionEntries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> entries;
    if (const Section* found = findSection(section))
        for (const Line& line : found->lines)
            if (line.isEntry)
                entries.emplace_back(line.key, valueOf(line.raw));
    return entries;
}

std::size_t IniFile::keyCount(std::string_view section) const
{
    std::size_t count = 0;
    if (const Section* found = findSection(section))
        for (const Line& line : found->lines)
            count += line.isEntry ? 1 : 0;
    return count;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(section);
    if (!found)
        return std::nullopt;
    const Line* entry = findEntry(*found, key);
    if (!entry)
        return std::nullopt;
    return valueOf(entry->raw);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    std::optional<std::string> value = find(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int IniFile::readInt(std::string_view section, std::string_view key, int defaultValue) const
{
    std::optional<std::string> value = find(section, key);
    if (!value)
        return defaultValue;
    std::optional<long long> number = parseWholeNumber(*value);
    // The range check turns a value such as 3000000000, which fits long long, into the default.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(*number);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    std::optional<std::string> value = find(section, key);
    if (!value)
        return defaultValue;
    std::optional<long long> number = parseWholeNumber(*value);
    // Any non-zero whole number such as 2 or -1 is true; text such as "yes" gives the default.
    return number ? *number != 0 : defaultValue;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // A default-constructed object has no section 0. Adding it first keeps the new section from
    // landing at index 0, where its header would not be written and findSection would never find
    // it.
    if (sections_.empty())
        sections_.emplace_back();
    Section* target = findSection(section);
    if (!target) {
        Section added;
        added.name = singleLine(trimView(section), ' ');
        added.headerRaw = "[" + added.name + "]";
        sections_.push_back(std::move(added));
        target = &sections_.back();
    }
    std::string cleanKey = keyForWriting(key);
    // findEntry returns the first of duplicate keys, so only that line changes and later
    // duplicates keep their old text.
    if (const Line* existing = findEntry(*target, cleanKey)) {
        // The key keeps the spelling it has in the file.
        Line* line = const_cast<Line*>(existing);
        line->raw = line->key + "=" + valueForWriting(value);
        return;
    }
    std::string raw = cleanKey + "=" + valueForWriting(value);
    // After the last entry (right after the header when there is none);
    // blank lines and comments after it stay at the end of the section.
    std::size_t insertAt = target->lines.size();
    // E.g. lines a=1, b=2, a blank and a comment: insertAt walks back from 4 to 2, so the new key
    // goes right after b=2.
    while (insertAt > 0 && !target->lines[insertAt - 1].isEntry)
        --insertAt;
    Line line;
    line.raw = std::move(raw);
    line.key = cleanKey;
    line.isEntry = true;
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         std::move(line));
    // Every entry lies before the new line, so the index stays valid.
    if (target->indexed)
        target->index.emplace(asciiLowerCase(cleanKey), insertAt);
}

void IniFile::writeInt(std::string_view section, std::string_view key, long long value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section)
{
    // Walks backwards so that erasing never skips the next section; the loop stops before section
    // 0.
    for (std::size_t s = sections_.size(); s-- > 1;)
        if (equalsNoCase(sections_[s].name, trimView(section)))
            sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(s));
}

void IniFile::eraseKey(std::string_view section, std::string_view key)
{
    for (std::size_t s = 1; s < sections_.size(); ++s) {
        Section& current = sections_[s];
        if (!equalsNoCase(current.name, trimView(section)))
            continue;
        std::erase_if(current.lines, [&](const Line& line) {
            return line.isEntry && equalsNoCase(line.key, trimView(key));
        });
        // Erasing shifts line positions, so the index is dropped and the next lookup rebuilds it.
        current.indexed = false;
    }
}

} // namespace ulvex
