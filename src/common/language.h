#pragma once

// The numbered language texts: the table every user-visible text and report
// line is taken from, loaded from one section of the language file
// ("ulvexbackup.lan", an INI file with one section per language), together
// with the short help texts of the options pages and the path of the help
// document for that language.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// The highest text number the programs use; the table holds 0 to this.
inline constexpr int kHighestLanguageText = 382;
// Help texts are numbered 1 to this ("help1" ... "help23").
inline constexpr int kHelpTextCount = 23;
// The language chosen when none is configured.
inline constexpr std::string_view kDefaultLanguage = "Nederlands";
// Names of the shipped files, in the program folder and in the data folder.
inline constexpr std::string_view kLanguageFileName = "ulvexbackup.lan";
inline constexpr std::string_view kDefaultHelpDocumentName = "ulvexbackuphelp.rtf";
// A language file larger than this is not read: its texts keep their
// placeholders. Real files are well below 1 MiB.
inline constexpr std::uintmax_t kMaxLanguageFileBytes = 64u * 1024u * 1024u;
// Upper bound for the highest number a caller may ask to load.
inline constexpr int kMaxLanguageTextNumber = 9999;

// Numbers of the texts that the shared code and both programs join into
// report lines, statuses and choice lists.
namespace lang {
inline constexpr int DiskBackup = 8;          // disk page caption; start of the disk run line
inline constexpr int BackupTargetCannotBeCreated = 66;
inline constexpr int BackupFailed = 67;
inline constexpr int DiskReportHeading = 72;  // followed by the date and time
inline constexpr int TargetAlreadyUsed = 73;  // sentence; followed by TargetUsedByJobs
inline constexpr int TargetUsedByJobs = 74;   // sentence; followed by the two job names
inline constexpr int FullBackup = 76;
inline constexpr int IncrementalBackup = 77;
inline constexpr int JobLine = 78;            // followed by the job name
inline constexpr int SkippedFiles = 79;
inline constexpr int FilesBackedUp = 80;
inline constexpr int OldBackupsRemoved = 81;
inline constexpr int RunResult = 82;
inline constexpr int RunFiles = 83;
inline constexpr int RunAborted = 84;
inline constexpr int RunFinishedAt = 85;
inline constexpr int MailFailed = 86;
inline constexpr int NewJobName = 111;
inline constexpr int NewJobFolder = 112;
inline constexpr int EngineError = 118;       // text, blank, code, ": ", message
inline constexpr int BackingUpJob = 132;      // status; followed by the job name and "..."
inline constexpr int SourceFolderMissing = 212;
inline constexpr int FtpBackup = 213;         // FTP page caption; start of the FTP run line
inline constexpr int FtpReportHeading = 230;
inline constexpr int ActionFullBackup = 257;  // the run's action: full backup
inline constexpr int ActionIncrementalBackup = 258;
inline constexpr int NothingToBackUp = 259;
inline constexpr int RemovingOldBackups = 277; // status while old archives are removed
inline constexpr int Monday = 354;            // 354 to 360: Monday to Sunday
inline constexpr int Sunday = 360;
inline constexpr int FreeSpace = 361;
inline constexpr int EveryDay = 362;
inline constexpr int Ready = 350;              // status at the end of a run
inline constexpr int SettingsChanged = 379;
} // namespace lang

// "// missing text N //": what entry N holds until a language supplies it.
std::string missingTextPlaceholder(int number);

class LanguageTexts {
public:
    // A table of placeholders for 0 to kHighestLanguageText, empty help
    // texts, no help document, and the default language as current.
    LanguageTexts();

    // The section whose texts LoadLanguage reads. An empty name selects the
    // default language.
    void setCurrentLanguage(std::string_view name);
    const std::string& currentLanguage() const { return currentLanguage_; }

    // Rebuilds the table (0 to highestNumber, clamped to
    // 0..kMaxLanguageTextNumber), the help texts and the help document path
    // from the current language's section of the language file. Returns
    // false when the file does not exist; the table then holds only
    // placeholders and the help document is defaultHelpDocument. A section
    // or key that is missing keeps its placeholder (or empty help text).
    bool LoadLanguage(const std::filesystem::path& languageFile, int highestNumber,
                      const std::filesystem::path& defaultHelpDocument);

    // Entry n of the table; the placeholder for a number outside it.
    std::string text(int number) const;
    // Every entry, in number order (what the service configuration receives).
    const std::vector<std::string>& texts() const { return texts_; }

    // Help text 1 to kHelpTextCount; empty for any other number.
    std::string helpText(int number) const;
    const std::filesystem::path& helpDocument() const { return helpDocument_; }

private:
    void resetTable(int highestNumber, const std::filesystem::path& defaultHelpDocument);

    std::string currentLanguage_;
    std::vector<std::string> texts_;
    std::vector<std::string> helpTexts_;
    std::filesystem::path helpDocument_;
};

// Section names of the language file in file order, for the language list.
// Empty when the file is missing, unreadable or too large.
std::vector<std::string> languageNames(const std::filesystem::path& languageFile);

// Copies the language file and the help documents it names (plus the default
// help document) from the program folder into the data folder, each only
// when the data folder does not have it yet. The data folder is created when
// missing. A file absent from the program folder is passed over.
struct LanguageInstallResult {
    std::vector<std::string> copied;  // file names copied
    std::vector<std::string> errors;  // one message per file that could not be copied
    bool ok() const { return errors.empty(); }
};
LanguageInstallResult installLanguageFiles(const std::filesystem::path& programFolder,
                                           const std::filesystem::path& dataFolder);

} // namespace ulvex
