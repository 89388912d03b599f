#pragma once

// INI files with the semantics of a Windows profile: "[Section]" lines and
// "key=value" lines; section and key names are compared with ASCII case
// folding; the first of duplicate sections or keys is the one that counts.
// Updates change only the lines they touch: every other section, key,
// comment and blank line stays where it was.
//
// Values are single-line. On reading, blanks around keys and values are
// dropped and a value enclosed in a pair of double quotes loses them. On
// writing, line breaks in a value become blanks, and a value that would not
// read back unchanged (leading or trailing blanks, or enclosed in quotes) is
// written enclosed in double quotes.
//
// Lookups build a key index on first use, so even const use of one object
// needs one thread at a time.

#include "common/text_file_io.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ulvex {

class IniFile {
public:
    IniFile() = default;

    // Builds the content from text (CR, LF and CR LF end a line); a leading
    // UTF-8 byte order mark is skipped.
    static IniFile parse(std::string_view text);

    // Replaces the content with the file's. Missing leaves an empty content;
    // Failed leaves the content unchanged.
    FileReadStatus load(const std::filesystem::path& file, std::string* error = nullptr);

    // Writes the content (lines ended by CR LF) to the file, replacing it
    // whole and flushing it to disk. False (and `error`) on failure.
    bool save(const std::filesystem::path& file, std::string* error = nullptr) const;

    // The content in file form.
    std::string text() const;

    // Section names in file order, each once.
    std::vector<std::string> sectionNames() const;
    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;

    // The key/value pairs of a section in file order (duplicates included),
    // values as readString gives them. Empty when the section is missing.
    std::vector<std::pair<std::string, std::string>> sectionEntries(std::string_view section) const;

    // Number of key lines in a section (0 when missing).
    std::size_t keyCount(std::string_view section) const;

    // The value, or nullopt when the section or key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // A value that is not a whole number in range reads as the default.
    int readInt(std::string_view section, std::string_view key, int defaultValue) const;
    // Written as 1 and 0; true when the whole number read is non-zero.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Sets a value: an existing key keeps its place; a new key goes after the
    // last key of its section; a new section goes to the end of the file.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Removes a whole section (every occurrence) or one key (every occurrence).
    void eraseSection(std::string_view section);
    void eraseKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string raw;   // the line as read or as written
        std::string key;   // key of an entry line, else empty
        bool isEntry = false;
    };
    struct Section {
        std::string name;       // empty for the lines before the first header
        std::string headerRaw;  // the header line as read or written
        std::vector<Line> lines;
        // Folded key -> index of its first entry line; built on first lookup
        // and dropped whenever the lines change.
        mutable std::unordered_map<std::string, std::size_t> index;
        mutable bool indexed = false;
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    static const Line* findEntry(const Section& section, std::string_view key);

    std::vector<Section> sections_; // sections_[0] holds the lines before the first header
};

// Parses a whole decimal number (optional sign, digits, nothing else);
// nullopt when the text is not one or it does not fit.
std::optional<long long> parseWholeNumber(std::string_view text);

// ASCII case-insensitive equality.
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace ulvex
