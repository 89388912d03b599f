#pragma once

// The main window of the desktop program: its pages, toolbar, details
// panel, status bar and tray icon; the busy states and page-change rules;
// the start-up order, the command line, the timers and the closing sequence.
// It holds no run logic of its own.
//
// How a page plugs in (see also desktop/page.h):
// - Every page is a Page subclass built by the constructor below and shown in
//   the page control; its caption comes from title(), its texts from
//   applyLanguage(), which the window calls at start and on every language
//   change (the Misc. tab re-labels the whole window at once).
// - Busy states: a page sets context().state.setBusy(Busy::..., true) when
//   its run starts and clears it at the end. While a disk run, disk restore,
//   FTP run or FTP transfer is busy, page changes, settings tab changes and
//   other runs are refused; WindowState::setFtpConnected(true) makes page
//   changes and Options answer "Please first disconnect from FTP-server.".
// - Runs go through WindowActions::runWorker() (desktop/run_worker.h): the
//   step runs on a worker thread, checks the continue flag that Abort clears,
//   and reaches the window through RunContext::post() and ask().
// - During a run: lockPages(true), setTrayRunning(true, text(ui::TrayRunning))
//   (the tray animates every 500 ms), progressPanel() and detailsPanel() show
//   progress; setStatusText() fills the status bar panes. Undo all at the end.
// - Messages: every box through context().messages; in the silent state of a
//   command-line or scheduled run the text goes to the open report instead.
// - Reports: startReport() before a run, report() to add lines, endReport()
//   at the end (mail, Reports page, report file, removal of old reports).
// - Service: while context().state.serviceLink() is up, a backup button hands
//   its run to the service with sendServiceCommand(1..5) instead of running.
// - Automatic runs: the command line and the scheduler arm the run flags and
//   the 5 s run timer; when it fires the window runs the run sequence, whose
//   steps (full disk, incremental disk, full FTP, incremental FTP) the disk
//   and FTP pages provide through setRunStep().

#include "backup/desktop_report.h"
#include "backup/run_sequence.h"
#include "common/agent_status.h"
#include "common/desktop_scheduler.h"
#include "common/schedule_code.h"
#include "desktop/command_line.h"
#include "desktop/desktop_context.h"
#include "desktop/single_instance.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTabBar;

namespace ulvex::desktop {

class DetailsPanel;
class DiskBackupPage;
class DiskRestorePage;
class FtpBackupPage;
class FtpRestorePage;
class ImmediateBackupPage;
class ImmediateRestorePage;
class NotesPage;
class Page;
class ProgressPanel;
class ReportsPage;
class RunWorker;
class ServiceControl;
class SettingsPage;
class TrayIcon;

enum class PageId {
    DiskBackup, DiskRestore, FtpBackup, FtpRestore, ImmediateBackup, ImmediateRestore,
    Reports, Notes, Settings,
};
inline constexpr int kPageCount = 9;

// The automatic run steps the disk and FTP pages provide.
enum class RunStep { FullDisk, IncrDisk, FullFtp, IncrFtp };

struct MainWindowOptions {
    QStringList arguments;        // command-line switches, without the program name
    bool serviceControl = true;   // install, start and watch the service
    // Clock of the scheduler and of the disk runs' archive names (tests set
    // it); the system's local time otherwise.
    std::function<std::tm()> clock;
    // Answers message boxes instead of the user (tests); set before start-up.
    Messages::Answerer answerer;
};

class MainWindow : public QMainWindow, public WindowActions {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    DesktopContext& context() { return context_; }
    // False when start-up found the service manager unreachable: the program
    // must end.
    bool startedOk() const { return startedOk_; }

    // Page changes by the rules of the window; false when refused.
    bool showPage(PageId page);
    PageId currentPage() const;
    Page* page(PageId page) const;
    SettingsPage* settingsPage() const { return settingsPage_; }
    ReportsPage* reportsPage() const { return reportsPage_; }
    ImmediateBackupPage* immediateBackupPage() const { return immediatePage_; }
    ServiceControl& serviceControl() { return *service_; }
    TrayIcon& trayIcon() { return *tray_; }

    // The Options button.
    void showOptions();
    // Loads the current language and re-labels the window (SetLan).
    void applyLanguage();
    void chooseLanguage(const QString& name);

    const CommandLineRuns& switches() const { return switches_; }
    QString statusText(StatusPane pane) const;
    QString serviceIndicatorHint() const;

    // The desktop scheduler's tick at `now` (the timer calls it with the clock).
    void schedulerTick(const std::tm& now);
    // The run flags of the armed automatic run, and its timer.
    const ScheduleRunFlags& armedRun() const { return armedRun_; }
    bool runTimerActive() const { return runTimer_.isActive(); }
    void armRun(const ScheduleRunFlags& flags);
    void setRunStep(RunStep step, std::function<void()> run);
    bool runSequenceActive() const { return sequence_ != nullptr; }

    // A second start of the program handed over its arguments.
    HandOver handleSecondStart(const QStringList& arguments);

    // The report of the current run (nullptr when none).
    DesktopReport* report() override { return report_ ? &*report_ : nullptr; }
    void startReport() override;
    void endReport() override;
    void ftpProtocolLine(const QString& line) override;

    // The Update and Info buttons.
    void checkForUpdate();
    void showInfo();
    // The help screen of the current page's topic (F1 too).
    void showHelp();
    // Details panel on or off (saved as DetailsVisible).
    void setDetailsVisible(bool on);
    bool detailsVisible() const;

    // WindowActions
    bool saveSettings() override;
    void lockPages(bool locked) override;
    void setStatusText(StatusPane pane, const QString& text) override;
    void setTrayRunning(bool running, const QString& runningText = {}) override;
    bool sendServiceCommand(int command) override;
    RunWorker& runWorker() override { return *worker_; }
    ProgressPanel& progressPanel() override { return *progress_; }
    DetailsPanel& detailsPanel() override { return *details_; }
    void showReport(const QStringList& lines, const QString& name) override;

signals:
    // The Help button or F1 with the help topic of the current page.
    void helpRequested(int topic);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages(ServiceControl& service);
    void buildToolbar();
    void buildStatusBar();
    void startUp();
    void firstShow();
    void setUpDataFolder();
    void loadSettings();
    void fillLanguageList();
    void onPageTabChanged(int index);
    void showServiceIndicator(int state);
    void showLiveStatus(const std::optional<TAgentStatus>& status);
    void onSchedulerTimer();
    void onRunTimer();
    void stepSequence();
    void finishSequence(bool shutDown);
    bool runClosingSequence();
    void requestClose();
    void uninstallService();
    std::tm now() const;

    MainWindowOptions options_;
    DesktopContext context_;
    CommandLineRuns switches_;
    bool startedOk_ = true;
    bool shownOnce_ = false;
    bool closeConfirmed_ = false;

    std::unique_ptr<RunWorker> worker_;
    ServiceControl* service_ = nullptr;
    TrayIcon* tray_ = nullptr;

    QTabBar* pageBar_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    std::array<Page*, kPageCount> pageList_{};
    ImmediateBackupPage* immediatePage_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
    ReportsPage* reportsPage_ = nullptr;
    NotesPage* notesPage_ = nullptr;
    int shownPage_ = 0;
    bool changingPage_ = false;
    ProgressPanel* progress_ = nullptr;
    DetailsPanel* details_ = nullptr;
    QSplitter* splitter_ = nullptr;

    QAction* closeAction_ = nullptr;
    QAction* serviceAction_ = nullptr;
    QAction* optionsAction_ = nullptr;
    QAction* detailsAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* updateAction_ = nullptr;
    QAction* infoAction_ = nullptr;
    QLabel* serviceIndicator_ = nullptr;
    QString serviceIndicatorHint_;
    std::array<QLabel*, 3> statusPanes_{};

    QTimer schedulerTimer_;
    QTimer runTimer_;
    QTimer sequenceTimer_;
    ScheduleRunFlags armedRun_;
    DesktopSchedulerMemory schedulerMemory_;
    std::array<std::function<void()>, 4> runSteps_{};
    std::unique_ptr<RunSequence> sequence_;
    std::optional<DesktopReport> report_;
};

} // namespace ulvex::desktop
