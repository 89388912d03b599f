#pragma once

#include <string>
#include <vector>

namespace ulvex {

// The texts of `language` from the language file shipped with the programs:
// the data folder's copy when there is one, else the one beside the program.
// Empty when neither can be read. The service uses them when its
// configuration carries no texts (a configuration not written by the desktop
// program), so that its reports stay readable.
std::vector<std::string> ShippedLanguageTexts(const std::string& dataFolderLanguageFile,
                                              const std::string& language);

// True when `texts` holds no real text for the numbers the reports use.
bool LacksLanguageTexts(const std::vector<std::string>& texts);

} // namespace ulvex
