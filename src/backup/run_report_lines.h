#pragma once

// The report lines the disk and the FTP run (and the desktop program's runs)
// write the same way: a job's header, its skipped files, file and byte
// counts, the end of a run.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// Language text `number`; empty when the language has none.
using LanguageTextOf = std::function<const std::string&(int number)>;

// An empty line, then the job line with the job's name.
std::vector<std::string> JobHeaderLines(const LanguageTextOf& text, std::string_view jobName);

// The skipped-files line and one "-  " line per file; nothing when no file
// was skipped.
std::vector<std::string> SkippedFileLines(const LanguageTextOf& text, const std::vector<std::string>& skipped);

// The files under the label of text `filesLabel`, then the bytes, both with
// thousands separators.
std::vector<std::string> FileAndByteLines(const LanguageTextOf& text, int filesLabel, std::int64_t files,
                                          std::int64_t bytes);

// The finishing time of a run, the closing dashes and an empty line.
std::vector<std::string> RunEndLines(const LanguageTextOf& text, const std::tm& finished);

} // namespace ulvex
