// The language loader on a damaged language file: the language list and the
// texts of the first section and of the default language.

#include "fuzz_folder.h"

#include "common/language.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = ulvex::fuzz::FuzzFolder::instance().path();
    const auto file = folder / ulvex::kLanguageFileName;
    ulvex::fuzz::writeInput(file, ulvex::fuzz::asText(data, size));

    const std::vector<std::string> names = ulvex::languageNames(file);
    ulvex::LanguageTexts texts;
    texts.setCurrentLanguage(names.empty() ? std::string_view() : std::string_view(names.front()));
    texts.LoadLanguage(file, ulvex::kHighestLanguageText, folder / ulvex::kDefaultHelpDocumentName);
    if (texts.texts().size() != static_cast<std::size_t>(ulvex::kHighestLanguageText) + 1)
        std::abort();
    (void)texts.text(ulvex::lang::RunResult);
    (void)texts.helpText(1);
    texts.setCurrentLanguage({});
    texts.LoadLanguage(file, ulvex::kMaxLanguageTextNumber, folder / ulvex::kDefaultHelpDocumentName);
    return 0;
}
