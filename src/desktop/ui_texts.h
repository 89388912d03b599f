/*
 * Names the language-table numbers the desktop window asks for, grouped by page, tab and dialog. A
 * separate nested namespace holds fixed std::string_view texts that are never looked up. Several
 * names share one number where two screens show the same caption. Ready and the two action names
 * come from lang in common/language.h. All values are constexpr in a header, so they can serve as
 * switch labels and cost nothing at run time.
 */
#pragma once

// The language texts the desktop window shows, by name. Every caption, hint
// and message the window takes from the language table is named here; the
// numbers shared with the service live in common/language.h. Texts the
// window shows in one fixed wording (not translated) are at the end.

#include "common/language.h"

#include <string_view>

namespace ulvex::ui {

// Page captions.
inline constexpr int PageDiskBackup = 8;
inline constexpr int PageDiskRestore = 9;
inline constexpr int PageImmediateBackup = 10;
inline constexpr int PageImmediateRestore = 11;
inline constexpr int PageReports = 12;
inline constexpr int PageNotes = 13;
inline constexpr int PageSettings = 14;
// The two FTP page captions are 213 and 214, apart from the run 8 to 14 of the other pages, so a
// page caption cannot be found by counting from PageDiskBackup.
inline constexpr int PageFtpBackup = 213;
inline constexpr int PageFtpRestore = 214;

// Disk backup page.
inline constexpr int AddJob = 21;
inline constexpr int RemoveJob = 22;
inline constexpr int AllJobs = 23;
inline constexpr int NoJobs = 24;
inline constexpr int FullRun = 25;
inline constexpr int IncrementalRun = 26;
// The hints do not keep step with the buttons: 30 to 34 match AddJob to FullRun, but the
// incremental hint is 38, not 35.
inline constexpr int HintAddJob = 30;
inline constexpr int HintRemoveJob = 31;
inline constexpr int HintAllJobs = 32;
inline constexpr int HintNoJobs = 33;
inline constexpr int HintFullRun = 34;
inline constexpr int HintIncrementalRun = 38;
inline constexpr int RemoveJobQuestion = 87;  // followed by " ", the job name and "?"

// Common buttons.
inline constexpr int Abort = 27;
inline constexpr int AbortHint = 39;

// Details panel labels (Action: ... Result:), in display order.
inline constexpr int DetailAction = 40;
// Numbers 42 and 43 are skipped, so a label is not 40 plus its place in the panel.
inline constexpr int DetailToFrom = 41;
inline constexpr int DetailJobsDone = 44;
inline constexpr int DetailCurrentBackup = 45;
inline constexpr int DetailStatus = 46;
inline constexpr int DetailCurrentFile = 47;
inline constexpr int DetailTotalFiles = 48;
inline constexpr int DetailTotalBytes = 49;
inline constexpr int DetailTime = 50;
inline constexpr int DetailMode = 51;
inline constexpr int DetailResult = 52;
inline constexpr int OverallProgress = 53;
inline constexpr int FileProgress = 54;

// Misc. tab.
inline constexpr int LanguageGroup = 56;
inline constexpr int MiscTab = 57;
// Together with fixed::TrayBusyPrefix this forms the hint during a run; fixed::TrayIdle replaces
// the whole hint when idle.
inline constexpr int TrayRunning = 62;       // tray hint during a run, after "Ulvex Backup "

// Tray menu.
inline constexpr int TrayOpen = 161;
inline constexpr int TrayExit = 162;

// Toolbar captions and hints.
inline constexpr int ToolClose = 183;
inline constexpr int ToolStopService = 184;
inline constexpr int ToolStartService = 185;
inline constexpr int ToolOptions = 186;
inline constexpr int ToolDetails = 187;
inline constexpr int ToolHelp = 188;
// Info and Update (218, 219) stand apart from the captions 183 to 188. Their hints run 220 to 226
// in another order: HintUpdate 225 comes before HintInfo 226, while ToolInfo precedes ToolUpdate.
inline constexpr int ToolInfo = 218;
inline constexpr int ToolUpdate = 219;
inline constexpr int HintClose = 220;
inline constexpr int HintStopService = 221;
inline constexpr int HintStartService = 222;
inline constexpr int HintDetails = 223;
inline constexpr int HintHelp = 224;
inline constexpr int HintUpdate = 225;
inline constexpr int HintInfo = 226;
inline constexpr int HintOptions = 370;      // followed by "..."

// Program update.
inline constexpr int UpdateChecking = 189;
inline constexpr int UpdateAvailable = 193;
inline constexpr int UpdateNone = 194;
inline constexpr int UpdateInstalled = 278;

// Settings tabs.
inline constexpr int TabDisk = 227;
// The misc tab's caption is MiscTab (57) in the Misc. tab group, not part of this run.
inline constexpr int TabFtp = 230;
inline constexpr int TabImmediate = 231;
inline constexpr int TabInternet = 232;
inline constexpr int TabReports = 234;
inline constexpr int TabIgnore = 235;
inline constexpr int TabScheduler = 236;
inline constexpr int TabService = 237;

// Disk backup tab.
inline constexpr int DefaultTarget = 229;
inline constexpr int RunBeforeFull = 238;
inline constexpr int RunAfterFull = 239;
inline constexpr int TestProgram = 240;
inline constexpr int TestProgramHint = 241;
inline constexpr int DiskRemoveOlder = 242;
inline constexpr int DiskDays = 243;
inline constexpr int DiskKeepAtLeast = 244;
inline constexpr int DiskBackups = 245;
inline constexpr int ShutdownDelay = 246;
inline constexpr int Seconds = 247;
inline constexpr int ShutdownDelayHint1 = 381;
inline constexpr int ShutdownDelayHint2 = 382;

// FTP backup tab.
inline constexpr int FtpRemoveOlder = 248;
inline constexpr int FtpDays = 249;
inline constexpr int FtpKeepAtLeast = 250;
inline constexpr int FtpBackups = 251;
inline constexpr int FtpServers = 252;
inline constexpr int FtpCanBeUsed = 253;
inline constexpr int FtpPassive = 254;
inline constexpr int FtpName = 260;
inline constexpr int FtpHost = 261;
inline constexpr int FtpUser = 262;
inline constexpr int FtpPassword = 263;
inline constexpr int FtpPort = 264;
inline constexpr int FtpBaseDir = 265;
inline constexpr int FtpTestConnection = 266;
inline constexpr int FtpMoveUp = 267;
inline constexpr int FtpMoveDown = 268;
inline constexpr int FtpDisconnectFirst = 280;
// The group caption 195 comes just before its three choices, which are consecutive numbers 196 to
// 198.
inline constexpr int FtpEncryption = 195;
inline constexpr int FtpEncryptionNone = 196;       // the three choices, in stored order
inline constexpr int FtpEncryptionIfOffered = 197;
inline constexpr int FtpEncryptionRequired = 198;
inline constexpr int FtpAcceptCertificate = 199;
inline constexpr int FtpAcceptedKey = 200;
inline constexpr int FtpAcceptQuestion = 201;       // followed by the certificate's details
inline constexpr int FtpCertificateSubject = 202;
inline constexpr int FtpCertificateIssuer = 203;
inline constexpr int FtpCertificateExpires = 204;
inline constexpr int FtpCertificateUnreadable = 205; // followed by ": " and the reason

// FTP backup and restore pages.
inline constexpr int JobAdd = 21;
// These names, with JobAddHint to JobsNoneHint, reuse the numbers of the disk backup page, so one
// language text feeds both pages; only the full and incremental hints differ, 178 and 179 here
// against 34 and 38 there.
inline constexpr int JobRemove = 22;
inline constexpr int JobsAll = 23;
inline constexpr int JobsNone = 24;
inline constexpr int RunFull = 25;
inline constexpr int RunIncremental = 26;
inline constexpr int JobAddHint = 30;
inline constexpr int JobRemoveHint = 31;
inline constexpr int JobsAllHint = 32;
inline constexpr int JobsNoneHint = 33;
inline constexpr int FtpFullHint = 178;
inline constexpr int FtpIncrementalHint = 179;
inline constexpr int FtpRunFull = 269;        // "Action:" of a full FTP run
inline constexpr int FtpRunIncremental = 270;
inline constexpr int FtpRunFailed = 281;
inline constexpr int FtpSelectServer = 271;
inline constexpr int FtpSelectBackup = 272;
inline constexpr int FtpPickDate = 273;
inline constexpr int FtpClickStart = 274;
inline constexpr int FtpServerLabel = 286;
inline constexpr int FtpBackupLabel = 287;
inline constexpr int FtpFilesLabel = 288;
inline constexpr int FtpStart = 289;
inline constexpr int RestoreFrom = 90;        // dialog title, ": " and the job folder
// The restore texts run from 95 to 110 but leave out 100 and 103.
inline constexpr int RestoreSource = 95;
inline constexpr int RestoreMethod = 96;
inline constexpr int RestoreSuccessful = 97;
inline constexpr int RestoreFinished = 98;
inline constexpr int RestoreFilesRestored = 99;
inline constexpr int RestoreFailed = 101;
inline constexpr int RestoreWord = 102;
inline constexpr int RestoreFilesInList = 104;
inline constexpr int RestoreFilesSelected = 105;
inline constexpr int RestoreFilesHandled = 106;
inline constexpr int RestoreFilesSkipped = 107;
inline constexpr int RestoreFilesInUse = 108;
inline constexpr int RestoreResult = 109;
inline constexpr int RestoreEnd = 110;
// This heading takes 255, a number among the FTP tab's texts, though it belongs to these pages.
inline constexpr int FtpRestoreReportHeading = 255;

// Immediate backup tab.
inline constexpr int ImTargetFolder = 301;
inline constexpr int ImCreateEvery = 302;
inline constexpr int ImMinutes = 306;
inline constexpr int ImRemoveOlder = 315;
inline constexpr int ImRemoveMinutes = 316;

// Internet tab.
inline constexpr int InternetAccess = 317;
// The three access choices are consecutive, 318 to 320, with ProxyGroup 324 after the proxy
// fields.
inline constexpr int InternetNone = 318;
inline constexpr int InternetDirect = 319;
inline constexpr int InternetProxy = 320;
inline constexpr int ProxyServer = 321;
inline constexpr int ProxyUser = 322;
inline constexpr int ProxyPassword = 323;
inline constexpr int ProxyGroup = 324;

// Reports tab and page.
inline constexpr int CreateReports = 325;
inline constexpr int FileDetails = 326;
inline constexpr int SaveReportsTo = 327;
inline constexpr int ReportsRemoveOlder = 330;
inline constexpr int ReportsDays = 331;
inline constexpr int SendByMail = 332;
inline constexpr int SmtpServer = 335;
inline constexpr int MailFrom = 336;
inline constexpr int MailTo = 339;
inline constexpr int MailSubject = 342;
inline constexpr int SubjectDateTime = 363;
inline constexpr int SendTestMail = 364;
// The test mail texts 125 to 128 lie far from the other report numbers, as does ReportFileName at
// 172.
inline constexpr int TestMailSending = 125;
inline constexpr int TestMailBody = 126;
inline constexpr int TestMailSent = 127;
inline constexpr int TestMailFailed = 128;
inline constexpr int MailConnectionClosed = 256;
inline constexpr int AnotherReport = 378;
inline constexpr int ReportFileName = 172;

// Ignore tab.
inline constexpr int IgnoreInsert = 365;
inline constexpr int IgnoreDelete = 366;
inline constexpr int IgnoreExplanation = 380;

// Scheduler tab.
inline constexpr int AddLine = 367;
inline constexpr int DeleteLine = 368;

// Service tab and service state.
inline constexpr int ServiceStartCaption = 340;
inline constexpr int ServiceStopCaption = 341;
inline constexpr int OneMoment = 347;
inline constexpr int ServiceNotInstalled = 348;
inline constexpr int ServiceInstalled = 349;
// These three alias the numbers in common/language.h, so the window and the service refer to the
// same texts.
inline constexpr int Ready = lang::Ready;
inline constexpr int ServiceRunning = 351;
inline constexpr int ServiceStopped = 352;
inline constexpr int ServicePending = 353;
inline constexpr int InstallService = 369;
inline constexpr int UninstallService = 371;
inline constexpr int Currently = 372;
inline constexpr int DebugMode = 373;
inline constexpr int ServiceBusy = 337;
inline constexpr int ServiceWaiting = 338;
inline constexpr int ActionFullBackup = lang::ActionFullBackup;
inline constexpr int ActionIncrementalBackup = lang::ActionIncrementalBackup;

// Disk restore page and run.
inline constexpr int IncrementalArchive = 88;
inline constexpr int FullArchive = 89;
inline constexpr int NoFilesInBackup = 91;
inline constexpr int ChooseFolder = 112;

// Restore selection dialog.
inline constexpr int SelectCaption = 133;
inline constexpr int SelectAll = 134;
inline constexpr int SelectNone = 135;
inline constexpr int ExpandAll = 136;
inline constexpr int CollapseAll = 137;
inline constexpr int SelectedLabel = 138;
inline constexpr int StoredPathBox = 139;
inline constexpr int KeepStructureBox = 140;
inline constexpr int MethodGroup = 141;
inline constexpr int OtherTargetGroup = 142;
inline constexpr int OkButton = 143;
inline constexpr int CancelButton = 144;
inline constexpr int FilesInBackupLabel = 151;
// The hints follow their captions in order: 134 to 137 map to 152 to 155 (plus 18), and 139 to 142
// to 156 to 159 (plus 17).
inline constexpr int HintSelectAll = 152;
inline constexpr int HintSelectNone = 153;
inline constexpr int HintExpandAll = 154;
inline constexpr int HintCollapseAll = 155;
inline constexpr int HintStoredPath = 156;
inline constexpr int HintKeepStructure = 157;
inline constexpr int HintMethod = 158;
inline constexpr int HintOtherTarget = 159;

// Help texts of the settings tabs (help1 ... help23 of the language file).
inline constexpr int HelpServiceTab = 5;
// These index the help series that SettingsTab::helpText returns, not the caption table, so a
// value can match an unrelated caption: HelpMiscTab 8 equals PageDiskBackup.
inline constexpr int HelpDiskTab = 5;
inline constexpr int HelpFtpTab = 6;
inline constexpr int HelpInternetTab = 7;
inline constexpr int HelpMiscTab = 8;
inline constexpr int HelpReportsTab = 9;
inline constexpr int HelpIgnoreTab = 21;
inline constexpr int HelpImmediateTab = 22;
inline constexpr int HelpSchedulerTab = 23;

// Fixed texts, shown as they are in every language.
namespace fixed {
// These are std::string_view, turned into QString with toQ, as TrayIcon does with TrayIdle.
inline constexpr std::string_view ApplicationTitle = "Ulvex Backup";
// TrayIcon shows TrayIdle whenever it is not running. TrayBusyPrefix ends with a blank so language
// text TrayRunning can follow directly.
inline constexpr std::string_view TrayIdle = "Ulvex Backup (monitoring)";
inline constexpr std::string_view TrayBusyPrefix = "Ulvex Backup ";
inline constexpr std::string_view DisconnectFirst = "Please first disconnect from FTP-server.";
inline constexpr std::string_view DisconnectBeforeContinuing = "Please disconnect before continuing";
// CouldNotCreate ends with a blank so a name can follow; the three texts after it are whole
// messages.
inline constexpr std::string_view CouldNotCreate = "Could not create ";
inline constexpr std::string_view CouldNotCreateDefaultDir = "Could not create default backupdir";
inline constexpr std::string_view CouldNotCreateReportDir = "Could not create reports-directory";
inline constexpr std::string_view CouldNotCreateDir = "Could not create directory";
inline constexpr std::string_view SelectTitle = "Select";
inline constexpr std::string_view SelectFileTitle = "Select file";
inline constexpr std::string_view SelectReportTitle = "Select reportfile";
inline constexpr std::string_view ReportFilter = "UlvexBackup reports (*.rep)";
inline constexpr std::string_view SettingsChangedQuestion =
    "Instellingen gewijzigd. Service is nog NIET herstart. Doorgaan?";
inline constexpr std::string_view CannotConnectService = "Error: Cannot connect to Service.";
inline constexpr std::string_view AdminRequired = "Administrative privileges requiered.";
inline constexpr std::string_view ServiceManagerError = "error connecting to servicemanager";
inline constexpr std::string_view ServiceNotFoundLine1 = "Service (nog) niet geinstalleerd.";
inline constexpr std::string_view ServiceNotFoundLine2 = "Zie Opties / NTService";
// Ends with a colon, with the looked-for path written after it.
inline constexpr std::string_view ServiceExecutableNotFound = "service executable not found:";
inline constexpr std::string_view ServiceInstalledFallback = "Service installed";
inline constexpr std::string_view ServiceNotInstalledFallback = "Service NOT installed";
inline constexpr std::string_view StoppedToReleaseService =
    "UlvexBackup will be stopped to release the Service.";
inline constexpr std::string_view SystemAccount = "SYSTEM";
inline constexpr std::string_view ServiceAccountGroup = "Service account:";
inline constexpr std::string_view Connect = "Connect";
inline constexpr std::string_view Disconnect = "Disconnect";
inline constexpr std::string_view FtpRunInProgress = "FTP-Backup in progress...";
inline constexpr std::string_view Connecting = "Connecting...";
inline constexpr std::string_view Connected = "Connected!";
inline constexpr std::string_view Disconnected = "Disconnected!";
inline constexpr std::string_view ProblemConnecting = "Problem connecting...";
inline constexpr std::string_view BaseDirNotFound = "Basedir not found!";
// The FTP restore page's server line and code label.
inline constexpr std::string_view ServerConnecting = " connecting...";
// ServerConnecting starts with one blank and ServerConnected with two, so each reads after the
// server name. BaseDirPrefix, the folder and NotFoundSuffix form one line, such as "Basedir
// /backup not found!".
inline constexpr std::string_view ServerConnected = "  connected!";
inline constexpr std::string_view BaseDirPrefix = "Basedir ";
inline constexpr std::string_view NotFoundSuffix = " not found!";
// Ends with ": " so a code can be appended.
inline constexpr std::string_view CodeLabel = "Fout: ";
inline constexpr std::string_view ClientOk = "OK!";
inline constexpr std::string_view FullBackupKind = "Full backup";
inline constexpr std::string_view IncrementalBackupKind = "Incremental backup";
inline constexpr std::string_view ProtocolLog = "Protocol log";
inline constexpr std::string_view ClearLog = "clear";
inline constexpr std::string_view GetSpace = "Get space";
inline constexpr std::string_view NoUpdateSource =
    "No update source is set: enter the address of the update manifest on the Internet tab.";
// ChooseBackup, PickDate and ClickStart carry their own step numbers 1 to 3.
inline constexpr std::string_view ChooseBackup = "1. Choose a backup";
inline constexpr std::string_view PickDate = "2. Pick a date";
inline constexpr std::string_view OtherFile = "Ander bestand...";
inline constexpr std::string_view FileNameLabel = "Filename:";
inline constexpr std::string_view TitleLabel = "Title:";
inline constexpr std::string_view ClickStart = "3. Click Start";
inline constexpr std::string_view ErrorShowing = "Error showing ";
// DiskNotAvailable ends with a colon and ReadingFiles with ": ", so a folder or file name follows
// each.
inline constexpr std::string_view DiskNotAvailable = "Disk not available or directory does not exist:";
inline constexpr std::string_view ReadingFiles = "reading files: ";
inline constexpr std::string_view ActionRestore = "Restore";
inline constexpr std::string_view KindDisk = "Disk";
// Ends with a blank so a name can follow.
inline constexpr std::string_view VolumeMissing = "Choose the folder that holds ";
inline constexpr std::string_view NoFtpRun = "No FTP run is available in this version.";
inline constexpr std::string_view CopyBusy = "Another copy of Ulvex Backup is busy with a run; try again later.";
} // namespace fixed

} // namespace ulvex::ui
