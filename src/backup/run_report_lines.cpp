/*
 * Builds the report lines shared by the runs. Each function returns a finished list that the
 * caller writes in order; labels come from the language callback and are padded by PadLabel so
 * that the values line up.
 */
#include "backup/run_report_lines.h"

#include "common/language.h"
#include "common/report_file.h"
#include "common/time_stamp.h"

namespace ulvex {

namespace {

// Width of the dash line that closes each run's report.
constexpr std::size_t kRunEndDashes = 58;

} // namespace

std::vector<std::string> JobHeaderLines(const LanguageTextOf& text, std::string_view jobName)
{
    return {"", PadLabel(text(lang::JobLine)) + std::string(jobName)};
}

std::vector<std::string> SkippedFileLines(const LanguageTextOf& text, const std::vector<std::string>& skipped)
{
    std::vector<std::string> lines;
    if (skipped.empty())
        return lines;
    lines.push_back(text(lang::SkippedFiles));
    for (const std::string& file : skipped)
        lines.push_back("-  " + file);
    return lines;
}

std::vector<std::string> FileAndByteLines(const LanguageTextOf& text, int filesLabel, std::int64_t files,
                                          std::int64_t bytes)
{
    // "Bytes" is a fixed label rather than a language text, while the files label is looked up by
    // its number.
    return {PadLabel(text(filesLabel)) + FormatThousands(files), PadLabel("Bytes") + FormatThousands(bytes)};
}

std::vector<std::string> RunEndLines(const LanguageTextOf& text, const std::tm& finished)
{
    return {PadLabel(text(lang::RunFinishedAt)) + FormatLocalTime(finished, "%d-%m-%Y %H:%M"),
            std::string(kRunEndDashes, '-'), ""};
}

} // namespace ulvex
