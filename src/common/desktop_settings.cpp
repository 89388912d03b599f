/*
 * Reads and writes the desktop settings file through IniFile, mapping every DesktopSettings member
 * to a section and key, and drives the full save sequence: table files, service configuration,
 * ignore list and settings file. readSettings clamps numbers to their SettingRange and reads
 * passwords with the data folder. writeSettings mirrors it key for key and routes passwords
 * through SettingsWriter, whose error is checked only after the file is saved. MakeServiceConfig
 * derives the service configuration from the same settings and lists. Errors from all steps pass
 * through keepFirstError, so the caller sees the earliest one.
 */
#include "common/desktop_settings.h"

#include "common/ini_file.h"
#include "common/stored_password.h"
#include "common/text_scrambling.h"
#include "engine/text_trim.h"
#include "platform/system_info.h"

#include <algorithm>

namespace ulvex {

namespace {

// These strings are the section names in the file itself; renaming one makes existing files read
// as if that section were missing.
constexpr std::string_view kGui = "Gui";
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kInternet = "internet";
constexpr std::string_view kImmediate = "Immediate";
constexpr std::string_view kReports = "Reports";
constexpr std::string_view kBackups = "Backups";
constexpr std::string_view kDoel = "Doel";
constexpr std::string_view kFullDisk = "FullDiskBackup";
constexpr std::string_view kFtp = "FTP";
constexpr std::string_view kMail = "Mail";
constexpr std::string_view kService = "Service";

// Slot 0 maps to section "FTP-1", slot 4 to "FTP-5".
std::string ftpSection(std::size_t slot)
{
    return "FTP-" + std::to_string(slot + 1);
}

// Index 0 is the bare "To"; index 2 is "To_2".
std::string recipientKey(std::size_t index)
{
    return index == 0 ? std::string("To") : "To_" + std::to_string(index);
}

// Stored values outside the range snap to the nearer bound, so an "every" of 1 loads as 2 and one
// of 5000 loads as 1000.
int clamped(int value, SettingRange range)
{
    return std::clamp(value, range.min, range.max);
}

std::vector<std::string> readRecipients(const IniFile& ini)
{
    std::vector<std::string> recipients;
    // Numbering ends at the first missing key, but a blank value only skips that address. With To,
    // a blank To_1, To_2 and no To_3, the list holds two addresses, and any To_4 is never looked
    // at.
    for (std::size_t i = 0;; ++i) {
        std::optional<std::string> value = ini.find(kMail, recipientKey(i));
        if (!value)
            break;
        std::string address = trimmed(*value);
        if (!address.empty())
            recipients.push_back(std::move(address));
    }
    return recipients;
}

void readSettings(const IniFile& ini, const std::string& dataFolder, DesktopSettings& s)
{
    // A default-constructed DesktopSettings supplies the fallback for most keys, so the member
    // initialisers in the header decide those missing-key values.
    const DesktopSettings d; // missing-key values
    s.language = ini.readString(kGui, "Taal", d.language);
    // A key that is present but blank would leave no language, so it falls back to the default
    // just like a missing key.
    if (trimmed(s.language).empty())
        s.language = d.language;

    s.detailsVisible = ini.readBool(kGeneral, "DetailsVisible", d.detailsVisible);
    s.debugMode = ini.readBool(kGeneral, "Debugmode", d.debugMode);
    s.systemAccount = ini.readBool(kGeneral, "System", d.systemAccount);
    s.serviceAccount = UnscrambleText(ini.readString(kGeneral, "serviceaccount"));
    s.servicePassword = ReadStoredPassword(ini, kGeneral, "servicepassword", dataFolder);

    // Only 0, 1 and 2 are valid access choices; any other stored number clamps to iaNone or
    // iaProxy, whichever is nearer.
    s.internetAccess = std::clamp(ini.readInt(kInternet, "toegang", d.internetAccess),
                                  int(iaNone), int(iaProxy));
    s.proxyServer = ini.readString(kInternet, "proxyserver");
    s.proxyUserId = ini.readString(kInternet, "UserID");
    s.proxyPassword = ReadStoredPassword(ini, kInternet, "Password", dataFolder);
    s.updateUrl = trimmed(ini.readString(kInternet, "UpdateURL"));

    s.imTargetDir = ini.readString(kImmediate, "TargetDir");
    s.imEvery = clamped(ini.readInt(kImmediate, "every", d.imEvery), kImEveryRange);
    s.imRemove = clamped(ini.readInt(kImmediate, "remove", d.imRemove), kImRemoveRange);

    s.createReports = ini.readBool(kReports, "create", d.createReports);
    s.fileDetails = ini.readBool(kReports, "filedetails", d.fileDetails);
    s.saveReports = ini.readBool(kReports, "savereports", d.saveReports);
    s.reportFolder = trimmed(ini.readString(kReports, "savedir"));
    s.reportRemoveDays =
        clamped(ini.readInt(kReports, "removedays", d.reportRemoveDays), kReportRemoveRange);

    s.diskMaxAge = clamped(ini.readInt(kBackups, "MaxTijd", d.diskMaxAge), kMaxAgeRange);
    s.diskMinKeep = clamped(ini.readInt(kBackups, "MinKeep", d.diskMinKeep), kMinKeepRange);
    s.shutdownDelay =
        clamped(ini.readInt(kBackups, "SDDelay", d.shutdownDelay), kShutdownDelayRange);

    s.defaultTarget = trimmed(ini.readString(kDoel, "DefaultDir"));
    s.runBefore = trimmed(ini.readString(kFullDisk, "RunBefore"));
    s.runAfter = trimmed(ini.readString(kFullDisk, "RunAfter"));

    s.ftpMaxAge = clamped(ini.readInt(kFtp, "MaxTijd", d.ftpMaxAge), kMaxAgeRange);
    s.ftpMinKeep = clamped(ini.readInt(kFtp, "MinKeep", d.ftpMinKeep), kMinKeepRange);
    // Every slot is read even when its section is absent; its Passive and CanBeUsed flags then
    // read as false.
    for (std::size_t i = 0; i < s.ftpServers.size(); ++i) {
        const std::string section = ftpSection(i);
        FtpServerSlot& slot = s.ftpServers[i];
        slot.name = ini.readString(section, "Naam");
        slot.host = ini.readString(section, "Host");
        slot.user = ini.readString(section, "UserID");
        slot.password = ReadStoredPassword(ini, section, "Password", dataFolder);
        slot.port = ini.readString(section, "Port");
        slot.baseDir = ini.readString(section, "BaseDir");
        slot.passive = ini.readBool(section, "Passive", false);
        slot.canBeUsed = ini.readBool(section, "CanBeUsed", false);
        CutSlotTexts(slot);
    }

    s.sendMail = ini.readBool(kMail, "Verzenden", d.sendMail);
    s.smtpServer = ini.readString(kMail, "SMTP");
    s.mailFrom = ini.readString(kMail, "From");
    s.subject = ini.readString(kMail, "Subject");
    s.recipients = readRecipients(ini);

    s.installService = ini.readBool(kService, "install", d.installService);
}

// Writes the passwords protected and remembers the first failure.
class SettingsWriter {
public:
    // Both members are references, so the writer must not outlive the IniFile or the data-folder
    // string it was built with.
    SettingsWriter(IniFile& ini, const std::string& dataFolder) : ini_(ini), dataFolder_(dataFolder)
    {
    }

    // A failed protection does not stop writeSettings; the remaining keys are still written, and
    // SaveDesktopSettings checks error() afterwards.
    void password(std::string_view section, std::string_view key, std::string_view plain)
    {
        WriteProtectedValue(ini_, section, key, plain, dataFolder_, error_);
    }

    const std::string& error() const { return error_; }

private:
    IniFile& ini_;
    const std::string& dataFolder_;
    std::string error_;
};

void writeSettings(IniFile& ini, SettingsWriter& w, const DesktopSettings& s)
{
    ini.writeString(kGui, "Taal", s.language);

    ini.writeBool(kGeneral, "DetailsVisible", s.detailsVisible);
    ini.writeBool(kGeneral, "Debugmode", s.debugMode);
    ini.writeBool(kGeneral, "System", s.systemAccount);
    ini.writeString(kGeneral, "serviceaccount", ScrambleText(s.serviceAccount));
    w.password(kGeneral, "servicepassword", s.servicePassword);

    ini.writeInt(kInternet, "toegang", s.internetAccess);
    ini.writeString(kInternet, "proxyserver", s.proxyServer);
    ini.writeString(kInternet, "UserID", s.proxyUserId);
    w.password(kInternet, "Password", s.proxyPassword);
    ini.writeString(kInternet, "UpdateURL", trimmed(s.updateUrl));

    ini.writeString(kImmediate, "TargetDir", s.imTargetDir);
    ini.writeInt(kImmediate, "every", s.imEvery);
    ini.writeInt(kImmediate, "remove", s.imRemove);

    ini.writeBool(kReports, "create", s.createReports);
    ini.writeBool(kReports, "filedetails", s.fileDetails);
    ini.writeBool(kReports, "savereports", s.saveReports);
    ini.writeString(kReports, "savedir", trimmed(s.reportFolder));
    ini.writeInt(kReports, "removedays", s.reportRemoveDays);

    ini.writeInt(kBackups, "MaxTijd", s.diskMaxAge);
    ini.writeInt(kBackups, "MinKeep", s.diskMinKeep);
    ini.writeInt(kBackups, "SDDelay", s.shutdownDelay);

    ini.writeString(kDoel, "DefaultDir", trimmed(s.defaultTarget));
    ini.writeString(kFullDisk, "RunBefore", trimmed(s.runBefore));
    ini.writeString(kFullDisk, "RunAfter", trimmed(s.runAfter));

    ini.writeInt(kFtp, "MaxTijd", s.ftpMaxAge);
    ini.writeInt(kFtp, "MinKeep", s.ftpMinKeep);
    for (std::size_t i = 0; i < s.ftpServers.size(); ++i) {
        const std::string section = ftpSection(i);
        // The slot is copied before CutSlotTexts, so the caller's settings are not altered by
        // saving.
        FtpServerSlot slot = s.ftpServers[i];
        CutSlotTexts(slot);
        ini.writeString(section, "Naam", slot.name);
        ini.writeString(section, "Host", slot.host);
        ini.writeString(section, "UserID", slot.user);
        w.password(section, "Password", slot.password);
        ini.writeString(section, "Port", slot.port);
        ini.writeString(section, "BaseDir", slot.baseDir);
        ini.writeBool(section, "Passive", slot.passive);
        ini.writeBool(section, "CanBeUsed", slot.canBeUsed);
    }

    // Rewritten whole, so that removed recipients disappear.
    ini.eraseSection(kMail);
    ini.writeBool(kMail, "Verzenden", s.sendMail);
    ini.writeString(kMail, "SMTP", s.smtpServer);
    ini.writeString(kMail, "From", s.mailFrom);
    ini.writeString(kMail, "Subject", s.subject);
    // The index counts only written addresses, so blank entries leave no gap. {"a", " ", "b"} is
    // saved as To=a and To_1=b, which keeps readRecipients, stopping at the first missing key,
    // from losing "b".
    std::size_t index = 0;
    for (const std::string& address : s.recipients) {
        const std::string clean = trimmed(address);
        if (!clean.empty())
            ini.writeString(kMail, recipientKey(index++), clean);
    }

    ini.writeBool(kService, "install", s.installService);
}

// error may be null, and a message already set is never overwritten, so the first failure wins.
void keepFirstError(std::string* error, const std::string& why)
{
    if (error && error->empty())
        *error = why;
}

} // namespace

// These first-start values differ from the missing-key defaults: reports off, 14 days for report
// removal and both maximum ages, 3 kept copies and a 5-second shut-down delay.
DesktopSettings FirstStartSettings()
{
    DesktopSettings s;
    s.createReports = false;
    s.saveReports = false;
    s.reportRemoveDays = 14;
    s.diskMaxAge = 14;
    s.diskMinKeep = 3;
    s.shutdownDelay = 5;
    s.ftpMaxAge = 14;
    s.ftpMinKeep = 3;
    return s;
}

DesktopSettingsLoad LoadDesktopSettings(const TFenP& names)
{
    DesktopSettingsLoad result;
    IniFile ini;
    std::string why;
    // Any status other than Missing or Failed reads the loaded file. On Failed, the settings keep
    // the member defaults, not the first-start values.
    switch (ini.load(names.settingsFile, &why)) {
    case FileReadStatus::Missing:
        result.settings = FirstStartSettings();
        result.firstStart = true;
        break;
    case FileReadStatus::Failed:
        result.ok = false;
        result.error = why;
        break;
    default:
        readSettings(ini, names.dataFolder, result.settings);
        break;
    }
    // This runs after every branch, so the fallback folder also fills in after a first start or a
    // failed read.
    if (result.settings.reportFolder.empty())
        result.settings.reportFolder = names.reportFolder;
    return result;
}

bool SaveDesktopSettings(const TFenP& names, const DesktopSettings& settings, std::string* error)
{
    IniFile ini;
    std::string why;
    // The existing file is loaded first so that sections and keys this code does not write
    // survive; only a failed read stops here, and a missing file goes on to be written.
    if (ini.load(names.settingsFile, &why) == FileReadStatus::Failed) {
        keepFirstError(error, why);
        return false;
    }
    SettingsWriter writer(ini, names.dataFolder);
    writeSettings(ini, writer, settings);
    // A save failure returns at once, so a writer error is not reported in that case. Otherwise
    // the file is already written when a protection error makes the call return false.
    if (!ini.save(names.settingsFile, &why)) {
        keepFirstError(error, why);
        return false;
    }
    if (!writer.error().empty()) {
        keepFirstError(error, writer.error());
        return false;
    }
    return true;
}

ServiceConfig MakeServiceConfig(const TFenP& names, const DesktopSettings& s, const JobLists& lists,
                                std::span<const std::string> languageTexts)
{
    ServiceConfig c;
    c.dataPath = names.dataFolder;
    c.programVersion = ProgramVersion();
    c.computerName = ComputerName();
    c.debugMode = s.debugMode;
    c.systemAccount = s.systemAccount;
    c.serviceAccount = s.serviceAccount;
    c.servicePassword = s.servicePassword;

    // Row 0 is the header. A row without a Code cell adds an empty code, so scheduleCodes keeps
    // one entry per data row, in table order.
    for (std::size_t row = 1; row < lists.schedule.size(); ++row) {
        const TableRow& cells = lists.schedule[row];
        c.scheduleCodes.push_back(scCode < cells.size() ? cells[scCode] : std::string());
    }

    c.defaultTarget = trimmed(s.defaultTarget);
    c.runBefore = trimmed(s.runBefore);
    c.runAfter = trimmed(s.runAfter);
    c.diskRemoveAfter = s.diskMaxAge;
    c.diskMinKeep = s.diskMinKeep;
    c.shutdownDelay = s.shutdownDelay;
    c.diskJobs = lists.diskJobs;

    c.ftpServers = s.ftpServers;
    c.ftpRemoveAfter = s.ftpMaxAge;
    c.ftpMinKeep = s.ftpMinKeep;
    c.ftpJobs = lists.ftpJobs;

    c.imTarget = s.imTargetDir;
    c.imEvery = s.imEvery;
    c.imRemove = s.imRemove;
    c.imFolders = lists.imFolders;

    c.internetAccess = s.internetAccess;
    c.proxyServer = s.proxyServer;
    c.proxyUserId = s.proxyUserId;
    c.proxyPassword = s.proxyPassword;

    c.language = s.language;

    c.createReports = s.createReports;
    c.fileDetails = s.fileDetails;
    c.saveReports = s.saveReports;
    // reportPath falls back to names.reportFolder when the setting is empty, the same rule
    // LoadDesktopSettings applies.
    c.reportPath = s.reportFolder.empty() ? names.reportFolder : trimmed(s.reportFolder);
    c.reportRemove = s.reportRemoveDays;
    c.sendMail = s.sendMail;
    c.smtpServer = s.smtpServer;
    c.mailFrom = s.mailFrom;
    // Only non-blank addresses pass, each trimmed, which is the same filter writeSettings applies.
    for (const std::string& address : s.recipients)
        if (!trimmed(address).empty())
            c.recipients.push_back(trimmed(address));
    c.subject = s.subject;

    c.ignoreList = lists.ignoreList;
    c.languageTexts.assign(languageTexts.begin(), languageTexts.end());
    return c;
}

std::string_view GridStoreName(SettingsGrid grid)
{
    switch (grid) {
    case SettingsGrid::Disk: return "BDGrid";
    case SettingsGrid::Ftp: return "FTPGrid";
    case SettingsGrid::ImFolders: return "IBGrid";
    case SettingsGrid::ImQueue: return "IBFilesGrid";
    case SettingsGrid::ImRestore: return "IBRestoreGrid";
    case SettingsGrid::Schedule: return "SCHGrid";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return {};
}

bool SaveAllSettings(const TFenP& names, const DesktopSettings& settings, const JobLists& lists,
                     std::span<const std::string> languageTexts,
                     const std::function<void(SettingsGrid)>& afterTable, std::string* error)
{
    bool ok = true;
    // step turns each failed operation into ok = false and offers its message to keepFirstError;
    // it never returns early, so later steps still run.
    auto step = [&](bool done, const std::string& why) {
        if (!done) {
            ok = false;
            keepFirstError(error, why);
        }
    };
    auto widths = [&](SettingsGrid grid) {
        if (afterTable)
            afterTable(grid);
    };
    auto table = [&](const std::string& file, const Table& content) {
        std::string why;
        // The table write counts as done only when writeTableFile reports Ok; any other status is
        // a failure carrying its message.
        step(writeTableFile(file, content, TableStyle::QuoteEmpty, &why) == TableFileStatus::Ok,
             why);
    };

    table(names.diskJobsFile, lists.diskJobs);
    widths(SettingsGrid::Disk);
    table(names.ftpJobsFile, lists.ftpJobs);
    widths(SettingsGrid::Ftp);
    table(names.imFoldersFile, lists.imFolders);
    widths(SettingsGrid::ImFolders);
    table(names.imQueueFile, lists.imQueue);
    widths(SettingsGrid::ImQueue);
    // ImRestore has no table file here; its widths callback simply follows ImQueue's.
    widths(SettingsGrid::ImRestore);
    table(names.scheduleFile, lists.schedule);
    {
        std::string why;
        // The service configuration is built from the same settings and lists just written to the
        // tables, so both describe the same state.
        step(WriteServiceConfig(names, MakeServiceConfig(names, settings, lists, languageTexts),
                                &why),
             why);
    }
    widths(SettingsGrid::Schedule);
    {
        std::string why;
        step(SaveIgnoreListAndNotes(names, lists, &why), why);
    }
    {
        std::string why;
        step(SaveDesktopSettings(names, settings, &why), why);
    }
    return ok;
}

} // namespace ulvex
