/*
 * Reads and writes the retry list file. Load keeps only lines that name a report file directly
 * inside the report folder. Store writes the list with CR LF line ends, or deletes the file when
 * the list is empty.
 */
#include "service/mail_retry_list.h"

#include "common/report_file.h"
#include "common/text_file_io.h"

#include <system_error>

namespace ulvex {

std::filesystem::path MailRetryList::FileIn(const std::filesystem::path& reportFolder)
{
    return reportFolder / "mailretry.txt";
}

bool MailRetryList::IsReportOf(const std::filesystem::path& reportFolder, std::string_view path)
{
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    // Appending "x" and taking the parent normalises the folder with or without a trailing slash:
    // "/r/" and "/r" both give "/r".
    const std::filesystem::path folder = (reportFolder / "x").lexically_normal().parent_path();
    // The comparison is purely lexical. Links are not resolved, and a relative line matches only a
    // relative report folder.
    return IsReportFileName(file.filename().string()) && file.parent_path() == folder;
}

void MailRetryList::Load(const std::filesystem::path& reportFolder)
{
    paths_.clear();
    std::string content;
    if (readWholeFile(FileIn(reportFolder), content) != FileReadStatus::Ok)
        return;
    for (std::string_view line : splitLines(content))
        if (IsReportOf(reportFolder, line))
            paths_.emplace_back(line);
}

void MailRetryList::Store(const std::filesystem::path& reportFolder) const
{
    std::error_code ec;
    // The old file is removed first, so an empty list leaves no file. Errors are swallowed through
    // ec.
    std::filesystem::remove(FileIn(reportFolder), ec);
    if (paths_.empty())
        return;
    std::string content;
    for (const auto& p : paths_)
        content += p + "\r\n";
    // The file is written readable only by its owner.
    writeFileAtomically(FileIn(reportFolder), content, nullptr, FilePermissions::OwnerOnly);
}

} // namespace ulvex
