/*
 * Maps ServiceConfig to and from an INI file, one section at a time. Writing loads the existing
 * file, runs the section writers through a ConfigWriter, saves, and only then reports a password
 * that could not be protected. Reading loads the file, ignores a load failure, and gives each
 * value its default when the key is missing. Job lists are stored as numbered keys per column,
 * with row 0 holding the captions. Schedule and Ignore use a lower-case "count" and keys starting
 * at "1", and both sides must use the same key names.
 */
#include "common/service_config.h"

#include "common/ini_file.h"
#include "common/job_lists.h"
#include "common/stored_password.h"
#include "common/text_scrambling.h"
#include "platform/protected_text.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace ulvex {

namespace {

// The write half and the read half use the same section constants, so renaming one here changes
// both sides.
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kSchedule = "Schedule";
constexpr std::string_view kDisk = "DiskBackup";
constexpr std::string_view kFtp = "FTP";
constexpr std::string_view kImBackup = "ImBackup";
constexpr std::string_view kInternet = "Internet";
constexpr std::string_view kMisc = "Misc";
constexpr std::string_view kReports = "Reports";
constexpr std::string_view kIgnore = "Ignore";
constexpr std::string_view kLanguage = "Language";

// Key names of the job-list columns, in column order.
constexpr std::string_view kDiskJobKeys[] = {"Active",  "Name",        "Source", "Mask",
                                             "SubDirs", "Destination", "Last"};
// The position of each key must match the table column it names: FTP jobs have no Destination
// column, so "Last" is the sixth key here but the seventh for disk jobs.
constexpr std::string_view kFtpJobKeys[] = {"Active", "Name", "Source", "Mask", "SubDirs", "Last"};
constexpr std::string_view kImFolderKeys[] = {"Active", "Name", "Source", "SubDirs"};

// No separator is put between key and number: ("Host", 1) gives "Host1" and ("To_", 2) gives
// "To_2".
std::string numbered(std::string_view key, std::size_t number)
{
    return std::string(key) + std::to_string(number);
}

// ---- writing ----

class ConfigWriter {
public:
    // Holds references to the file and the folder, so both must outlive the writer, as they do in
    // WriteServiceConfig.
    ConfigWriter(IniFile& ini, const std::string& dataFolder) : ini_(ini), dataFolder_(dataFolder) {}

    void text(std::string_view section, std::string_view key, std::string_view value)
    {
        ini_.writeString(section, key, value);
    }
    void number(std::string_view section, std::string_view key, long long value)
    {
        ini_.writeInt(section, key, value);
    }
    void flag(std::string_view section, std::string_view key, bool value)
    {
        ini_.writeBool(section, key, value);
    }

    void password(std::string_view section, std::string_view key, const std::string& plain)
    {
        // The protection uses the data folder, and readFtp and readInternetAndMisc unprotect with
        // the same folder; a failure leaves its message in error_.
        WriteProtectedValue(ini_, section, key, plain, dataFolder_, error_);
    }

    // "Count" and, for each column, its key followed by the row number, rows
    // 0 (the captions) to count.
    void jobList(std::string_view section, const Table& table, std::span<const std::string_view> keys)
    {
        // Count is the number of data rows without the caption row, and 0 for an empty table.
        std::size_t count = table.empty() ? 0 : table.size() - 1;
        number(section, "Count", static_cast<long long>(count));
        // Rows run from 0 to count inclusive: a table of three rows writes Count=2 and the keys
        // "Active0" to "Active2".
        for (std::size_t row = 0; row <= count; ++row)
            for (std::size_t column = 0; column < keys.size(); ++column) {
                // A missing row or a short row is written as empty cells, so every key of every
                // row exists in the file.
                const TableRow* cells = row < table.size() ? &table[row] : nullptr;
                std::string_view cell =
                    cells && column < cells->size() ? std::string_view((*cells)[column]) : "";
                text(section, numbered(keys[column], row), cell);
            }
    }

    // "count" and the keys "1" to count.
    void oneBasedList(std::string_view section, const std::vector<std::string>& items)
    {
        // Unlike jobList this uses a lower-case "count" and keys from "1"; readSchedule and the
        // Ignore reading in LoadConfiguration read them the same way.
        number(section, "count", static_cast<long long>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            text(section, std::to_string(i + 1), items[i]);
    }

    const std::string& error() const { return error_; }

private:
    IniFile& ini_;
    const std::string& dataFolder_;
    // Filled by WriteProtectedValue when a password cannot be protected; empty means every
    // password was protected.
    std::string error_;
};

void writeGeneral(ConfigWriter& w, const TFenP& names, const ServiceConfig& c)
{
    // "path" always gets a trailing "/", and readGeneral adds one if it is missing.
    w.text(kGeneral, "path", names.dataFolder + "/");
    w.text(kGeneral, "ver", c.programVersion);
    w.text(kGeneral, "host", c.computerName);
    w.flag(kGeneral, "Debugmode", c.debugMode);
    w.flag(kGeneral, "System", c.systemAccount);
    // The account is only scrambled while the password is protected; LoadConfiguration reads
    // neither key back.
    w.text(kGeneral, "serviceaccount", ScrambleText(c.serviceAccount));
    w.password(kGeneral, "servicepassword", c.servicePassword);
}

void writeDisk(ConfigWriter& w, const ServiceConfig& c)
{
    w.text(kDisk, "DefaultTarget", c.defaultTarget);
    w.text(kDisk, "RunBefore", c.runBefore);
    w.text(kDisk, "RunAfter", c.runAfter);
    w.number(kDisk, "RemoveAfter", c.diskRemoveAfter);
    w.number(kDisk, "MinKeep", c.diskMinKeep);
    w.number(kDisk, "SDDelay", c.shutdownDelay);
    w.jobList(kDisk, c.diskJobs, kDiskJobKeys);
}

void writeFtp(ConfigWriter& w, const ServiceConfig& c)
{
    // Every slot is written, including unused ones, so keys of a slot that has been emptied are
    // overwritten rather than left over.
    for (std::size_t s = 0; s < kFtpServerSlots; ++s) {
        const FtpServerSlot& server = c.ftpServers[s];
        std::size_t n = s + 1;
        w.text(kFtp, numbered("Naam", n), server.name);
        w.text(kFtp, numbered("Host", n), server.host);
        w.text(kFtp, numbered("UserID", n), server.user);
        w.password(kFtp, numbered("Password", n), server.password);
        w.text(kFtp, numbered("Port", n), server.port);
        w.text(kFtp, numbered("BaseDir", n), server.baseDir);
        w.flag(kFtp, numbered("Passive", n), server.passive);
        w.flag(kFtp, numbered("CanBeUsed", n), server.canBeUsed);
    }
    w.number(kFtp, "RemoveAfter", c.ftpRemoveAfter);
    w.number(kFtp, "MinKeep", c.ftpMinKeep);
    w.jobList(kFtp, c.ftpJobs, kFtpJobKeys);
}

void writeImBackup(ConfigWriter& w, const ServiceConfig& c)
{
    w.text(kImBackup, "Target", c.imTarget);
    w.number(kImBackup, "Every", c.imEvery);
    w.number(kImBackup, "Remove", c.imRemove);
    w.jobList(kImBackup, c.imFolders, kImFolderKeys);
}

void writeInternetAndMisc(ConfigWriter& w, const ServiceConfig& c)
{
    w.number(kInternet, "Access", c.internetAccess);
    w.text(kInternet, "ProxyServer", c.proxyServer);
    w.text(kInternet, "ProxyUserID", c.proxyUserId);
    w.password(kInternet, "ProxyPassword", c.proxyPassword);
    w.text(kMisc, "Language", c.language);
}

void writeReports(IniFile& ini, ConfigWriter& w, const ServiceConfig& c)
{
    // Written anew, so that removed recipients disappear.
    ini.eraseSection(kReports);
    w.flag(kReports, "Create", c.createReports);
    w.flag(kReports, "FileDetails", c.fileDetails);
    w.flag(kReports, "Save", c.saveReports);
    w.text(kReports, "ReportPath", c.reportPath);
    w.number(kReports, "Remove", c.reportRemove);
    w.flag(kReports, "Sendmail", c.sendMail);
    // The key "Smptserver" is spelled the same in readReports, so both sides find it.
    w.text(kReports, "Smptserver", c.smtpServer);
    w.text(kReports, "From", c.mailFrom);
    // The first recipient goes under "To" and the rest under "To_1", "To_2" and so on; every
    // recipient is written, but readReports reads only up to kMaxServiceRecipients keys.
    w.text(kReports, "To", c.recipients.empty() ? std::string() : c.recipients.front());
    for (std::size_t i = 1; i < c.recipients.size(); ++i)
        w.text(kReports, numbered("To_", i), c.recipients[i]);
    w.text(kReports, "Subject", c.subject);
}

void writeLanguage(ConfigWriter& w, const ServiceConfig& c)
{
    // Here Count is the number of texts and the keys run from "0" to Count-1, which readLanguage
    // reads back with n < count.
    w.number(kLanguage, "Count", static_cast<long long>(c.languageTexts.size()));
    for (std::size_t n = 0; n < c.languageTexts.size(); ++n)
        w.text(kLanguage, std::to_string(n), c.languageTexts[n]);
}

// ---- reading ----

// A count read from the file, never negative and never more than the keys
// its section holds: a damaged count cannot make the reader loop or
// allocate beyond what the file contains.
std::size_t boundedCount(const IniFile& ini, std::string_view section, std::string_view key)
{
    // A missing or non-numeric value gives 0. Example: Count=1000 in a section of 12 keys gives
    // 12; the bound counts every key of the section, so it is an upper limit and not an exact
    // number.
    int count = ini.readInt(section, key, 0);
    if (count <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(count), ini.keyCount(section));
}

Table readJobList(const IniFile& ini, std::string_view section,
                  std::span<const std::string_view> keys)
{
    // With count 0, for example from a missing section, the table still gets the caption row,
    // filled with whatever readString returns for missing keys.
    std::size_t count = boundedCount(ini, section, "Count");
    Table table;
    table.reserve(count + 1);
    for (std::size_t row = 0; row <= count; ++row) {
        TableRow cells;
        cells.reserve(keys.size());
        for (std::string_view key : keys)
            cells.push_back(ini.readString(section, numbered(key, row)));
        table.push_back(std::move(cells));
    }
    return table;
}

std::string cutServerText(std::string text)
{
    // The length is counted in bytes: a 130-byte host keeps its first 100.
    if (text.size() > kMaxServerTextLength)
        text.resize(kMaxServerTextLength);
    return text;
}

void readGeneral(const IniFile& ini, const TFenP& names, ServiceConfig& c)
{
    c.dataPath = ini.readString(kGeneral, "path");
    // Without a path the service works in its own data folder, never in "/".
    if (c.dataPath.empty())
        c.dataPath = names.dataFolder;
    // Adds a trailing "/" only once: "/srv/data" becomes "/srv/data/", while "/srv/data/" stays as
    // it is.
    if (c.dataPath.back() != '/')
        c.dataPath += '/';
    c.programVersion = ini.readString(kGeneral, "ver", "??");
    c.debugMode = ini.readBool(kGeneral, "Debugmode", false);
}

void readSchedule(const IniFile& ini, ServiceConfig& c)
{
    // Keys "1" to count, as written by oneBasedList.
    std::size_t count = boundedCount(ini, kSchedule, "count");
    for (std::size_t i = 1; i <= count; ++i)
        c.scheduleCodes.push_back(ini.readString(kSchedule, std::to_string(i)));
}

void readDisk(const IniFile& ini, ServiceConfig& c)
{
    c.defaultTarget = ini.readString(kDisk, "DefaultTarget");
    c.runBefore = ini.readString(kDisk, "RunBefore");
    c.runAfter = ini.readString(kDisk, "RunAfter");
    // These defaults are the same as the ServiceConfig member initialisers, so a missing key and a
    // missing file give the same values.
    c.diskRemoveAfter = ini.readInt(kDisk, "RemoveAfter", 2);
    c.diskMinKeep = ini.readInt(kDisk, "MinKeep", 2);
    c.shutdownDelay = ini.readInt(kDisk, "SDDelay", 5);
    c.diskJobs = readJobList(ini, kDisk, kDiskJobKeys);
}

void readFtp(const IniFile& ini, const TFenP& names, ServiceConfig& c)
{
    for (std::size_t s = 0; s < kFtpServerSlots; ++s) {
        FtpServerSlot& server = c.ftpServers[s];
        std::size_t n = s + 1;
        server.name = cutServerText(ini.readString(kFtp, numbered("Naam", n)));
        server.host = cutServerText(ini.readString(kFtp, numbered("Host", n)));
        server.user = cutServerText(ini.readString(kFtp, numbered("UserID", n)));
        // Cut after unprotecting: the protected form is longer than the password.
        server.password = cutServerText(
            UnprotectText(ini.readString(kFtp, numbered("Password", n)), names.dataFolder));
        server.port = cutServerText(ini.readString(kFtp, numbered("Port", n)));
        server.baseDir = cutServerText(ini.readString(kFtp, numbered("BaseDir", n)));
        server.passive = ini.readBool(kFtp, numbered("Passive", n), false);
        server.canBeUsed = ini.readBool(kFtp, numbered("CanBeUsed", n), false);
    }
    c.ftpRemoveAfter = ini.readInt(kFtp, "RemoveAfter", 2);
    c.ftpMinKeep = ini.readInt(kFtp, "MinKeep", 2);
    c.ftpJobs = readJobList(ini, kFtp, kFtpJobKeys);
}

void readImBackup(const IniFile& ini, ServiceConfig& c)
{
    c.imTarget = ini.readString(kImBackup, "Target");
    c.imEvery = ini.readInt(kImBackup, "Every", 2);
    c.imRemove = ini.readInt(kImBackup, "Remove", 2);
    c.imFolders = readJobList(ini, kImBackup, kImFolderKeys);
}

void readInternetAndMisc(const IniFile& ini, const TFenP& names, ServiceConfig& c)
{
    // The proxy password is unprotected with the same folder as the FTP passwords, but it is not
    // cut to kMaxServerTextLength.
    c.internetAccess = ini.readInt(kInternet, "Access", 0);
    c.proxyServer = ini.readString(kInternet, "ProxyServer");
    c.proxyUserId = ini.readString(kInternet, "ProxyUserID");
    c.proxyPassword = UnprotectText(ini.readString(kInternet, "ProxyPassword"), names.dataFolder);
    c.language = ini.readString(kMisc, "Language", "Nederlands");
}

void readReports(const IniFile& ini, const TFenP& names, ServiceConfig& c)
{
    c.createReports = ini.readBool(kReports, "Create", true);
    c.fileDetails = ini.readBool(kReports, "FileDetails", false);
    c.saveReports = ini.readBool(kReports, "Save", true);
    c.reportPath = ini.readString(kReports, "ReportPath", names.reportFolder);
    c.reportRemove = ini.readInt(kReports, "Remove", 10);
    c.sendMail = ini.readBool(kReports, "Sendmail", false);
    c.smtpServer = ini.readString(kReports, "Smptserver");
    c.mailFrom = ini.readString(kReports, "From");
    c.subject = ini.readString(kReports, "Subject");
    // The keys read are "To" and "To_1" up to "To_5" for kMaxServiceRecipients of 6.
    std::vector<std::string> keys{"To"};
    for (std::size_t i = 1; i < kMaxServiceRecipients; ++i)
        keys.push_back(numbered("To_", i));
    // A quoted value keeps its blanks when read; an address never has any.
    for (const std::string& key : keys) {
        std::string recipient = ini.readString(kReports, key);
        std::size_t first = recipient.find_first_not_of(" \t");
        if (first != std::string::npos)
            c.recipients.push_back(
                recipient.substr(first, recipient.find_last_not_of(" \t") - first + 1));
    }
}

void readLanguage(const IniFile& ini, ServiceConfig& c)
{
    std::size_t count = boundedCount(ini, kLanguage, "Count");
    // The table always reaches kHighestLanguageText, so any text number up to it can be indexed; a
    // longer file keeps all its texts. Example: Count=10 gives texts 0 to 9 from the file and
    // placeholders from 10 on.
    std::size_t size = std::max(count, static_cast<std::size_t>(kHighestLanguageText) + 1);
    c.languageTexts.reserve(size);
    for (std::size_t n = 0; n < size; ++n) {
        std::optional<std::string> value =
            n < count ? ini.find(kLanguage, std::to_string(n)) : std::nullopt;
        c.languageTexts.push_back(value ? std::move(*value)
                                        : "// missing text " + std::to_string(n) + " //");
    }
}

} // namespace

bool WriteServiceConfig(const TFenP& names, const ServiceConfig& config, std::string* error)
{
    IniFile ini;
    // Only a Failed load stops the write, before anything is written; any other status goes on
    // with what was loaded.
    if (ini.load(names.serviceConfig, error) == FileReadStatus::Failed)
        return false;
    ConfigWriter w(ini, names.dataFolder);
    writeGeneral(w, names, config);
    w.oneBasedList(kSchedule, config.scheduleCodes);
    writeDisk(w, config);
    writeFtp(w, config);
    writeImBackup(w, config);
    writeInternetAndMisc(w, config);
    // writeReports also gets the file itself, because it erases its section before writing.
    writeReports(ini, w, config);
    w.oneBasedList(kIgnore, config.ignoreList);
    writeLanguage(w, config);
    // The file is saved even when a password could not be protected; a save error wins over the
    // protection error in `error`.
    if (!ini.save(names.serviceConfig, error))
        return false;
    if (!w.error().empty()) {
        if (error)
            *error = w.error();
        return false;
    }
    return true;
}

ServiceConfig LoadConfiguration(const TFenP& names, std::string* error)
{
    IniFile ini;
    // The load result is ignored: a file that cannot be read leaves the file empty, so every
    // reader below gives its default.
    ini.load(names.serviceConfig, error);
    ServiceConfig c;
    readGeneral(ini, names, c);
    readSchedule(ini, c);
    readDisk(ini, c);
    readFtp(ini, names, c);
    readImBackup(ini, c);
    readInternetAndMisc(ini, names, c);
    readReports(ini, names, c);
    std::size_t ignoreCount = boundedCount(ini, kIgnore, "count");
    for (std::size_t i = 1; i <= ignoreCount; ++i) {
        // An empty entry is part of every path: it would exclude every file.
        std::string entry = ini.readString(kIgnore, std::to_string(i));
        // Empty entries are dropped, so the entries after them move up in the list.
        if (!entry.empty())
            c.ignoreList.push_back(std::move(entry));
    }
    readLanguage(ini, c);
    return c;
}

} // namespace ulvex
