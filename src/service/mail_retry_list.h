#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

namespace ulvex {

// Report files whose mail failed, oldest first, kept in "mailretry.txt" of
// the report folder (one path per line, CR LF).
class MailRetryList {
public:
    static std::filesystem::path FileIn(const std::filesystem::path& reportFolder);

    // Replaces the list with the file's content; a missing file gives an empty
    // list. Only report files of the report folder are taken: the service
    // reads, mails and rewrites what the list names, so a line naming any
    // other file is dropped.
    void Load(const std::filesystem::path& reportFolder);
    static bool IsReportOf(const std::filesystem::path& reportFolder, std::string_view path);
    // Replaces the file with the list, or deletes it when the list is
    // empty. Errors are ignored.
    void Store(const std::filesystem::path& reportFolder) const;

    bool empty() const { return paths_.empty(); }
    const std::string& front() const { return paths_.front(); }
    void popFront() { paths_.pop_front(); }
    void append(std::string path) { paths_.push_back(std::move(path)); }
    const std::deque<std::string>& paths() const { return paths_; }
    void clear() { paths_.clear(); }

private:
    std::deque<std::string> paths_;
};

} // namespace ulvex
