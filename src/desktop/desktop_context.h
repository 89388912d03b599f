#pragma once

// What every page of the main window shares: the file names, the language
// table, the lists and settings, the window state, the message boxes and the
// window's own services (WindowActions). Owned by MainWindow; pages keep a
// reference and never talk to each other.

#include "common/desktop_settings.h"
#include "common/file_names.h"
#include "common/job_lists.h"
#include "common/language.h"
#include "desktop/messages.h"
#include "desktop/qt_text.h"
#include "desktop/window_state.h"

#include <QString>

namespace ulvex {
class DesktopReport;
}

namespace ulvex::desktop {

class RunWorker;
class ProgressPanel;
class DetailsPanel;

// Status bar panes.
enum class StatusPane { Left, Middle, Runs };

// What a page may ask of the main window.
class WindowActions {
public:
    virtual ~WindowActions() = default;

    // The save-settings operation (tables, service configuration, ignore list,
    // notes, settings file, column widths). False when a file failed; the
    // failure was shown.
    virtual bool saveSettings() = 0;
    // Locks the pages and page changes during a run (and the wait pointer),
    // or unlocks them.
    virtual void lockPages(bool locked) = 0;
    virtual void setStatusText(StatusPane pane, const QString& text) = 0;
    // The tray icon: animated with the hint "Ulvex Backup " and `runningText`
    // during a run, still with the monitoring hint otherwise.
    virtual void setTrayRunning(bool running, const QString& runningText = {}) = 0;
    // Hands a run to the service while the status link is up (commands 1 to 5
    // of the status link); false when the link is down or the send failed,
    // and the page runs it itself.
    virtual bool sendServiceCommand(int command) = 0;
    // The one worker of the window's runs.
    virtual RunWorker& runWorker() = 0;
    virtual ProgressPanel& progressPanel() = 0;
    virtual DetailsPanel& detailsPanel() = 0;
    // The report page shows a finished report.
    virtual void showReport(const QStringList& lines, const QString& name) = 0;
    // The report of a run: opened before it, lines added while it works
    // (window thread only), closed at its end (mail, report file, page).
    virtual void startReport() = 0;
    virtual void endReport() = 0;
    // The open report; nullptr when none.
    virtual DesktopReport* report() = 0;
    // A line of the FTP protocol log (every FTP connection of the program).
    virtual void ftpProtocolLine(const QString& line) = 0;
};

struct DesktopContext {
    TFenP names;
    LanguageTexts texts;
    JobLists lists;
    DesktopSettings settings;   // as last read or saved; the settings page edits it
    bool firstStart = false;    // the settings file did not exist at start
    WindowState state;
    Messages messages;
    WindowActions* window = nullptr;

    // Language text `number` of the current language.
    QString text(int number) const { return toQ(texts.text(number)); }
};

} // namespace ulvex::desktop
