#include "desktop/screenshots.h"

#include "desktop/disk_restore_page.h"
#include "desktop/main_window.h"
#include "desktop/select_files_dialog.h"
#include "desktop/settings_page.h"
#include "desktop/window_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace ulvex::desktop {

namespace {

const char* const kPageFileNames[kPageCount] = {
    "disk-backup", "disk-restore", "ftp-backup", "ftp-restore", "immediate-backup",
    "immediate-restore", "reports", "notes", "settings",
};

void Save(QWidget& window, const QString& file)
{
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
    if (archives > 0)
        page->chooseArchive(archives - 1);
    Save(window, QDir(folder).filePath(QStringLiteral("page-disk-restore.png")));
    if (archives == 0 || !page->loadSelectDialog())
        return;
    TdlgSelectFiles& dialog = page->selectDialog();
    dialog.show();
    dialog.storedPathBox()->setChecked(false);
    dialog.chooseTargetFolder(QDir::homePath());
    QApplication::processEvents();
    Save(dialog, QDir(folder).filePath(QStringLiteral("dialog-select-files.png")));
    dialog.hide();
}

} // namespace

bool TakeMaximizedSwitch(QStringList& arguments)
{
    return arguments.removeAll(QStringLiteral("--screenshot-maximized")) > 0;
}

QString TakeScreenshotSwitch(QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshot-pages"));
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
    QTimer::singleShot(1500, &window, [&window, folder] {
        QDir().mkpath(folder);
        for (int i = 0; i < kPageCount; ++i) {
            if (static_cast<PageId>(i) == PageId::DiskRestore) {
                SaveRestorePictures(window, folder);
                continue;
            }
            window.showPage(static_cast<PageId>(i));
            Save(window, QDir(folder).filePath(QStringLiteral("page-%1.png")
                                                   .arg(QLatin1String(kPageFileNames[i]))));
        }
        SettingsPage* settings = window.settingsPage();
        for (int t = 0; t < settings->tabCount(); ++t) {
            settings->showTab(t);
            Save(window, QDir(folder).filePath(QStringLiteral("settings-%1.png").arg(t + 1)));
        }
        window.showPage(PageId::DiskBackup);
        // No question on the way out: the pictures are all that was asked.
        window.context().state.setSettingsChanged(false);
        window.close();
    });
}

} // namespace ulvex::desktop
