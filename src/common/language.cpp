/*
 * Holds the numbered texts and help texts of one language, read from one section of an INI
 * language file, and copies the language file and its help documents into the data folder.
 * readLanguageFile is the one gate for every read: a file that is not regular, is too large or
 * does not parse gives nullopt. Its callers then keep placeholders, return no names, or return
 * only the default document. LoadLanguage always starts with resetTable, so no text of an earlier
 * language survives a later load. The section it reads is the one chosen beforehand with
 * setCurrentLanguage.
 */
#include "common/language.h"

#include "common/ini_file.h"
#include "common/text_file_io.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace ulvex {

namespace {

namespace fs = std::filesystem;

// Reads the language file when it is a regular file of a sane size.
// nullopt when it cannot be read that way.
std::optional<IniFile> readLanguageFile(const fs::path& file)
{
    // Errors go into ec instead of throwing, and a path that is missing or cannot be checked
    // counts as not a regular file.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    std::uintmax_t size = fs::file_size(file, ec);
    // The size is checked before the file is parsed, so an oversized file is never handed to the
    // INI loader.
    if (ec || size > kMaxLanguageFileBytes)
        return std::nullopt;
    IniFile ini;
    if (ini.load(file) != FileReadStatus::Ok)
        return std::nullopt;
    return ini;
}

// A "helpfile" value names a document beside the default one: a plain file
// name (isPlainFileName), never a path that leads elsewhere.

std::string helpKey(int number)
{
    // Help text n is stored under "help" plus its decimal number; for example, 7 gives "help7".
    return "help" + std::to_string(number);
}

} // namespace

std::string missingTextPlaceholder(int number)
{
    return "// missing text " + std::to_string(number) + " //";
}

LanguageTexts::LanguageTexts()
{
    setCurrentLanguage({});
    resetTable(kHighestLanguageText, {});
}

void LanguageTexts::setCurrentLanguage(std::string_view name)
{
    currentLanguage_ = name.empty() ? std::string(kDefaultLanguage) : std::string(name);
}

void LanguageTexts::resetTable(int highestNumber, const fs::path& defaultHelpDocument)
{
    // The lower bound is -1, so a negative request gives an empty table. For example, 382 gives
    // 383 placeholders for 0 to 382, and 20000 is cut to 9999.
    int highest = std::clamp(highestNumber, -1, kMaxLanguageTextNumber);
    texts_.clear();
    texts_.reserve(static_cast<std::size_t>(highest + 1));
    for (int n = 0; n <= highest; ++n)
        texts_.push_back(missingTextPlaceholder(n));
    // The help texts become exactly kHelpTextCount empty strings, so helpText can index them after
    // checking only the number.
    helpTexts_.assign(kHelpTextCount, std::string());
    helpDocument_ = defaultHelpDocument;
}

bool LanguageTexts::LoadLanguage(const fs::path& languageFile, int highestNumber,
                                 const fs::path& defaultHelpDocument)
{
    resetTable(highestNumber, defaultHelpDocument);

    std::error_code ec;
    // A missing file returns false after the reset, leaving only placeholders and the default help
    // document.
    if (!fs::exists(languageFile, ec))
        return false;

    std::optional<IniFile> ini = readLanguageFile(languageFile);
    if (!ini)
        return true; // it exists but cannot be read: placeholders only

    const std::string& section = currentLanguage_;
    // Only a plain file name is accepted, and it is joined to the folder of the default document,
    // so the chosen document always lies beside it.
    if (std::optional<std::string> helpFile = ini->find(section, "helpfile");
        helpFile && isPlainFileName(*helpFile))
        helpDocument_ = defaultHelpDocument.parent_path() / *helpFile;

    for (int n = 1; n <= kHelpTextCount; ++n)
        helpTexts_[static_cast<std::size_t>(n - 1)] = ini->readString(section, helpKey(n));

    // Each entry is looked up under its decimal number as the key, so entry 72 is read from key
    // "72". Keys above the table's size are never read.
    for (std::size_t n = 0; n < texts_.size(); ++n) {
        if (std::optional<std::string> value = ini->find(section, std::to_string(n)))
            texts_[n] = std::move(*value);
    }
    return true;
}

std::string LanguageTexts::text(int number) const
{
    // Numbers outside the table, negative ones included, get their own placeholder; for example,
    // -1 gives "// missing text -1 //".
    if (number < 0 || static_cast<std::size_t>(number) >= texts_.size())
        return missingTextPlaceholder(number);
    return texts_[static_cast<std::size_t>(number)];
}

std::string LanguageTexts::helpText(int number) const
{
    if (number < 1 || number > kHelpTextCount)
        return {};
    // Help text 1 is stored at index 0.
    return helpTexts_[static_cast<std::size_t>(number - 1)];
}

std::vector<std::string> languageNames(const fs::path& languageFile)
{
    std::optional<IniFile> ini = readLanguageFile(languageFile);
    if (!ini)
        return {};
    std::vector<std::string> names = ini->sectionNames();
    // Sections with an empty name are dropped, so the language list never offers a blank entry.
    std::erase_if(names, [](const std::string& name) { return name.empty(); });
    return names;
}

namespace {

// Copies one file into the data folder unless it is there already.
void installOne(const fs::path& programFolder, const fs::path& dataFolder,
                const std::string& name, LanguageInstallResult& result)
{
    std::error_code ec;
    fs::path target = dataFolder / name;
    // An existing target is never overwritten. When the existence check itself fails, the file is
    // also left alone and no error is recorded.
    if (fs::exists(target, ec) || ec)
        return;
    fs::path source = programFolder / name;
    // A source that is absent or not a regular file is skipped without an error.
    if (!fs::is_regular_file(source, ec))
        return;

    std::string content;
    std::string error;
    if (readWholeFile(source, content, &error) != FileReadStatus::Ok) {
        // A read failure that produced no message gets one naming the source path.
        result.errors.push_back(error.empty() ? "cannot read " + source.string() : error);
        return;
    }
    if (!writeFileAtomically(target, content, &error)) {
        result.errors.push_back(error);
        return;
    }
    result.copied.push_back(name);
}

// The help documents a language file names, without repeats, the default
// document first.
std::vector<std::string> helpDocumentNames(const fs::path& languageFile)
{
    // The default document comes first and stays in the list even when the language file cannot be
    // read.
    std::vector<std::string> names{std::string(kDefaultHelpDocumentName)};
    std::optional<IniFile> ini = readLanguageFile(languageFile);
    if (!ini)
        return names;
    for (const std::string& section : ini->sectionNames()) {
        std::optional<std::string> helpFile = ini->find(section, "helpfile");
        // Names are compared exactly, so several sections naming the same file add it only once.
        if (helpFile && isPlainFileName(*helpFile) &&
            std::find(names.begin(), names.end(), *helpFile) == names.end())
            names.push_back(*helpFile);
    }
    return names;
}

} // namespace

LanguageInstallResult installLanguageFiles(const fs::path& programFolder,
                                           const fs::path& dataFolder)
{
    LanguageInstallResult result;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    // Without the data folder nothing can be copied, so this single error ends the install.
    if (ec) {
        result.errors.push_back("cannot create " + dataFolder.string() + ": " + ec.message());
        return result;
    }
    const std::string languageFile(kLanguageFileName);
    installOne(programFolder, dataFolder, languageFile, result);
    // The help document names come from the program folder's language file, not from a copy
    // already in the data folder.
    for (const std::string& name : helpDocumentNames(programFolder / languageFile))
        installOne(programFolder, dataFolder, name, result);
    return result;
}

} // namespace ulvex
