/*
 * Handles the screenshot switches and drives the main window through a fixed sequence that saves
 * PNG pictures into a folder. The sequence starts 1.5 seconds after scheduling. It first runs a
 * full disk backup so that pages show a finished run and a report, then shows each page in turn;
 * the disk restore and FTP restore pages get their own routines that choose entries first. Next
 * come the settings tabs, with the FTP tab testing its connection, then the help window. Finally
 * it clears the changed flag and closes the window.
 */
#include "desktop/screenshots.h"

#include "desktop/disk_backup_page.h"
#include "desktop/disk_restore_page.h"
#include "desktop/ftp_restore_page.h"
#include "desktop/ftp_settings_tab.h"
#include "desktop/help/help_window.h"
#include "desktop/main_window.h"
#include "desktop/page.h"
#include "desktop/select_files_dialog.h"
#include "desktop/settings_page.h"
#include "desktop/window_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace ulvex::desktop {

namespace {

// Indexed by PageId value; the disk-restore and ftp-restore entries go unused because those pages
// are saved by their own routines.
const char* const kPageFileNames[kPageCount] = {
    "disk-backup", "disk-restore", "ftp-backup", "ftp-restore", "immediate-backup",
    "immediate-restore", "reports", "notes", "settings",
};

// Upper bound for the disk run, after which the pictures are taken anyway.
constexpr int kDiskRunWaitMs = 60000;

void Save(QWidget& window, const QString& file)
{
    // Lets pending layout and paint events run so the grab shows the page just switched to.
    QApplication::processEvents();
    window.grab().save(file);
}

// The restore page with the first job's newest archive chosen, and the
// selection dialog on that archive with another target folder.
void SaveRestorePictures(MainWindow& window, const QString& folder)
{
    auto* page = static_cast<DiskRestorePage*>(window.page(PageId::DiskRestore));
    window.showPage(PageId::DiskRestore);
    if (page->jobList()->count() > 0)
        page->chooseJob(0);
    const int archives = page->archiveList()->count();
    // The last row is taken as the newest archive.
    if (archives > 0)
        page->chooseArchive(archives - 1);
    Save(window, QDir(folder).filePath(QStringLiteral("page-disk-restore.png")));
    // Without an archive, or when the dialog cannot be loaded, only the page picture is saved.
    if (archives == 0 || !page->loadSelectDialog())
        return;
    TdlgSelectFiles& dialog = page->selectDialog();
    dialog.show();
    // Unticking the stored-path box shows the other-target group, so the chosen home folder
    // appears in the picture.
    dialog.storedPathBox()->setChecked(false);
    dialog.chooseTargetFolder(QDir::homePath());
    QApplication::processEvents();
    Save(dialog, QDir(folder).filePath(QStringLiteral("dialog-select-files.png")));
    dialog.hide();
}

// A full disk run of the active jobs, so the disk page shows a finished run
// and the reports page its report.
void RunDiskBackup(MainWindow& window)
{
    auto* disk = static_cast<DiskBackupPage*>(window.page(PageId::DiskBackup));
    window.startReport();
    disk->startAutomatic(bmAll);
    const QDeadlineTimer deadline(kDiskRunWaitMs);
    // Polls in slices of at most 50 ms until the busy flag clears or 60 seconds pass; the report
    // is ended in either case.
    while (window.context().state.isBusy(Busy::DiskRun) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.endReport();
}

// The FTP restore page connected to the first usable server, with its first
// job folder and newest backup folder chosen.
void SaveFtpRestorePicture(MainWindow& window, const QString& folder)
{
    auto* page = static_cast<FtpRestorePage*>(window.page(PageId::FtpRestore));
    window.showPage(PageId::FtpRestore);
    // connectButton toggles the connection; it is pressed again at the end only when connected, to
    // disconnect.
    page->connectButton();
    page->waitIdle();
    if (page->jobList()->count() > 0) {
        page->jobList()->setCurrentRow(0);
        page->chooseJobFolder(0);
        page->waitIdle();
    }
    const int backups = page->backupList()->count();
    if (backups > 0) {
        page->backupList()->setCurrentRow(backups - 1);
        page->chooseBackupFolder(backups - 1);
        page->waitIdle();
    }
    Save(window, QDir(folder).filePath(QStringLiteral("page-ftp-restore.png")));
    if (page->connected())
        page->connectButton();
}

// The FTP settings tab with the first slot's connection tested.
void SaveFtpSettingsPicture(MainWindow& window, const QString& file)
{
    FtpSettingsTab* tab = window.settingsPage()->ftpTab();
    tab->testConnection();
    tab->waitIdle();
    Save(window, file);
    // Same toggle as on the restore page: a second test call ends a connection that succeeded.
    if (tab->testConnected())
        tab->testConnection();
}

} // namespace

bool TakeMaximizedSwitch(QStringList& arguments)
{
    // Removes every copy of the switch; true if there was at least one.
    return arguments.removeAll(QStringLiteral("--screenshot-maximized")) > 0;
}

QString TakeScreenshotSwitch(QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshot-pages"));
    // A switch with no following folder yields empty and leaves the arguments alone. Example:
    // ["prog", "--screenshot-pages", "out"] returns "out" and leaves ["prog"].
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    const QString folder = arguments.at(at + 1);
    arguments.remove(at, 2);
    return folder;
}

void ScheduleScreenshots(MainWindow& window, const QString& folder, bool maximized)
{
    // Without a window manager (Xvfb) maximising means taking the screen.
    if (maximized)
        window.setGeometry(window.screen()->availableGeometry());
    // The window is the timer's context object, so the lambda never fires after the window is
    // destroyed; the delay lets the window appear first.
    QTimer::singleShot(1500, &window, [&window, folder] {
        QDir().mkpath(folder);
        RunDiskBackup(window);
        for (int i = 0; i < kPageCount; ++i) {
            if (static_cast<PageId>(i) == PageId::DiskRestore) {
                SaveRestorePictures(window, folder);
                continue;
            }
            if (static_cast<PageId>(i) == PageId::FtpRestore) {
                SaveFtpRestorePicture(window, folder);
                continue;
            }
            window.showPage(static_cast<PageId>(i));
            Save(window, QDir(folder).filePath(QStringLiteral("page-%1.png")
                                                   .arg(QLatin1String(kPageFileNames[i]))));
        }
        SettingsPage* settings = window.settingsPage();
        for (int t = 0; t < settings->tabCount(); ++t) {
            settings->showTab(t);
            // Tabs are numbered from 1: tab 0 is saved as settings-1.png.
            const QString file = QDir(folder).filePath(QStringLiteral("settings-%1.png").arg(t + 1));
            if (settings->tabs()->currentWidget() == settings->ftpTab())
                SaveFtpSettingsPicture(window, file);
            else
                Save(window, file);
        }
        window.showPage(PageId::DiskBackup);
        // The help picture is taken only if the window has a HelpWindow child named helpScreen.
        if (auto* help = window.findChild<HelpWindow*>(QStringLiteral("helpScreen"))) {
            emit window.helpRequested(window.page(PageId::DiskBackup)->helpTopic());
            Save(*help, QDir(folder).filePath(QStringLiteral("help.png")));
            help->hide();
        }
        // No question on the way out: the pictures are all that was asked.
        window.context().state.setSettingsChanged(false);
        // Closing ends the program once the pictures are saved.
        window.close();
    });
}

} // namespace ulvex::desktop
