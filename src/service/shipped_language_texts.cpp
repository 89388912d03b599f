/*
 * Loads the shipped language texts as a fallback and tells whether a text list is usable.
 */
#include "service/shipped_language_texts.h"

#include "platform/join_path.h"
#include "common/language.h"
#include "platform/program_folder.h"

#include <system_error>

namespace ulvex {

std::vector<std::string> ShippedLanguageTexts(const std::string& dataFolderLanguageFile,
                                              const std::string& language)
{
    std::error_code ec;
    std::filesystem::path file = dataFolderLanguageFile;
    // A missing or non-regular data-folder file falls back to the copy beside the program; an
    // error while checking counts as missing.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        file = JoinPath(programFolder(), kLanguageFileName);
    LanguageTexts texts;
    texts.setCurrentLanguage(language);
    if (!texts.LoadLanguage(file, kHighestLanguageText, {}))
        return {};
    return texts.texts();
}

bool LacksLanguageTexts(const std::vector<std::string>& texts)
{
    // One number serves as the probe: a list too short to hold it, or holding the missing-text
    // placeholder there, counts as lacking.
    const int probe = lang::DiskReportHeading;
    return texts.size() <= static_cast<std::size_t>(probe) ||
           texts[static_cast<std::size_t>(probe)] == missingTextPlaceholder(probe);
}

} // namespace ulvex
