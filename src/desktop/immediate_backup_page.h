#pragma once

// The immediate backup page: the watched folders, the queue of changed files
// and the run-now button; behind it the directory monitors, the change
// handlers, the 60 s timer and the periodic pass.
//
// Everything runs on the window thread: the monitors hand their events over
// through a QtOwnerDispatcher. A pass holds the immediate busy state; change
// events that come meanwhile are kept and applied when the pass ends, so a
// file changed during a pass is saved by the next one. The queue is written
// to "IBFiles.csv" at most once a second after a change, so queued changes
// survive a crash of the program.

#include "backup/immediate_queue.h"
#include "desktop/page.h"

#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;

namespace ulvex {
class TDirMon;
}

namespace ulvex::desktop {

class JobGrid;
class QtOwnerDispatcher;
class TableModel;

class ImmediateBackupPage : public Page {
    Q_OBJECT
public:
    using Clock = std::function<std::tm()>;

    // `heldBack` tells when the periodic pass must wait (the immediate restore
    // page is shown); `clock` gives the local time (the system's when empty).
    ImmediateBackupPage(DesktopContext& context, std::function<bool()> heldBack, Clock clock,
                        QWidget* parent = nullptr);
    ~ImmediateBackupPage() override;

    QString title() const override;
    void applyLanguage() override;
    int helpTopic() const override { return 19; }
    void listsLoaded() override;
    void windowClosing() override;

    // One monitor per usable watched folder (active, named, existing) while
    // the target folder exists.
    void createMonitors();
    void destroyMonitors();
    int monitorCount() const { return static_cast<int>(monitors_.size()); }

    // The 60 s timer; started when the window is shown unless the service
    // runs.
    void startTimer();
    bool timerActive() const { return timer_.isActive(); }
    // One timer tick: counts the minutes and runs the pass when due.
    void tick();
    int minuteCounter() const { return minutes_; }

    // The run-now button: the service does the pass while it answers (command
    // 5); otherwise this program does.
    void runNow();
    // One pass; false when none ran (no target folder, or busy).
    bool runPass();

    // Folder list editing (the Add and Remove buttons).
    void addFolder();
    void removeSelectedFolder();
    // Queue menu: Delete, and Put in ignore list.
    void deleteQueued(int record);
    void ignoreQueued(int record);

    // The line that tells what keeps the immediate backup from working fully
    // (empty when nothing does); shown on the page and in the status bar.
    QString problemText() const;

    JobGrid* folderGrid() const { return folderGrid_; }
    JobGrid* queueGrid() const { return queueGrid_; }
    QPushButton* runNowButton() const { return runNow_; }
    QGroupBox* queueGroup() const { return queueGroup_; }

signals:
    // The queue changed (a change event, a pass, an edit).
    void queueChanged();
    void passFinished();

private:
    std::tm now() const;
    void buildFolderGroup(QWidget* parent);
    void buildQueueGroup(QWidget* parent);
    void bindMonitor(TDirMon& monitor);
    void handle(bool added, const std::string& path);
    void handleRename(const std::string& from, const std::string& to);
    void applyKeptChanges();
    void queueEdited();
    void saveQueue();
    void updateButtons();
    void updateCaption();
    void checkWatchedFolders();
    void setProblems(QStringList lines);
    void showQueueMenu(const QPoint& at);

    std::function<bool()> heldBack_;
    Clock clock_;
    ImmediateQueue queue_;
    KeptChanges kept_;
    QtOwnerDispatcher* dispatcher_;
    std::vector<std::unique_ptr<TDirMon>> monitors_;
    std::string monitorTarget_;   // the target folder the monitors were made for
    QStringList monitorProblems_; // folders that could not be watched
    QStringList passProblems_;    // what the last pass could not do
    QTimer timer_;
    QTimer saveTimer_;
    int minutes_ = 0;

    QGroupBox* folderGroup_ = nullptr;
    TableModel* folderModel_ = nullptr;
    JobGrid* folderGrid_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* runNow_ = nullptr;
    QGroupBox* queueGroup_ = nullptr;
    TableModel* queueModel_ = nullptr;
    JobGrid* queueGrid_ = nullptr;
    QLabel* problem_ = nullptr;
};

} // namespace ulvex::desktop
