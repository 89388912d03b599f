/*
 * Fills a ServiceContext in a fixed order: file names, language files and configuration, then the
 * archive-flag store and engine settings, the status record's job count, and last the report. The
 * report must come after the configuration and any shipped texts, because reportSettingsOf copies
 * folders, mail settings and the mail-failed text at that moment.
 */
#include "service/service_context.h"

#include "platform/join_path.h"
#include "common/language.h"
#include "platform/program_folder.h"
#include "platform/system_info.h"
#include "service/shipped_language_texts.h"

namespace ulvex {

namespace {

ReportSettings reportSettingsOf(const ServiceContext& c)
{
    ReportSettings s;
    s.save = c.config.saveReports;
    // An empty configured report path falls back to the report folder from the file names.
    s.folder = c.config.reportPath.empty() ? c.names.reportFolder : c.config.reportPath;
    s.removeDays = c.config.reportRemove;
    s.sendMail = c.config.sendMail;
    s.internetAccess = c.config.internetAccess;
    s.smtpServer = c.config.smtpServer;
    s.sender = c.config.mailFrom;
    s.recipients = c.config.recipients;
    s.subject = c.config.subject;
    s.debugMode = c.config.debugMode;
    s.programVersion = c.config.programVersion;
    s.mailFailedText = c.Text(lang::MailFailed);
    return s;
}

} // namespace

void LoadServiceContext(ServiceContext& c)
{
    InitFileNames(c.names, "");
    // The shipped language file goes into the data folder when it is missing
    // there; should that fail, the copy beside the program is read instead.
    installLanguageFiles(programFolder(), c.names.dataFolder);
    c.config = LoadConfiguration(c.names);
    // Shipped texts replace the configured ones only when the configuration lacks them and the
    // shipped file yields a non-empty list; otherwise the configured list stays.
    if (LacksLanguageTexts(c.config.languageTexts)) {
        auto shipped = ShippedLanguageTexts(c.names.languageFile, c.config.language);
        if (!shipped.empty())
            c.config.languageTexts = std::move(shipped);
    }
    c.flagStore = ArchiveFlagStore::open(JoinPath(c.names.dataFolder, "archiveflags.db"));
    c.engine.setArchiveFlagStore(c.flagStore.get());
    c.engine.setBackupMode(bmAll);
    c.engine.CompressionLevel = clFastest;
    c.engine.MaxSize = 1000000000;
    c.engine.SetArchiveFlag = false;
    c.engine.RestoreFullPath = false;
    c.engine.SaveFileID = false;
    c.board.Update([&](TAgentStatus& s) {
        // The job list's size minus one is reported, e.g. three entries count as two jobs; an
        // empty list gives zero rather than wrapping around.
        s.configuredJobs = static_cast<std::int32_t>(
            c.config.ftpJobs.empty() ? 0 : c.config.ftpJobs.size() - 1);
    });
    c.report = std::make_unique<ServiceReport>(
        reportSettingsOf(c), c.clock, c.options.smtpPort,
        ServiceReport::Identity{UserName(), c.serviceStart});
    c.report->LoadRetryList();
}

} // namespace ulvex
