#pragma once

// The FTP restore page: choose a server, a backup and a date, and restore.
// Connecting, listing and fetching the file list run on a thread of their
// own; the restore runs on the window's run worker. The connection stays
// open until Disconnect or the end of a restore.

#include "backup/ftp_file_list.h"
#include "desktop/page.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace ulvex {
class TBackupFile;
}

namespace ulvex::desktop {

class BackgroundTask;
class TdlgSelectFiles;

class FtpRestorePage : public Page {
    Q_OBJECT
public:
    explicit FtpRestorePage(DesktopContext& context, QWidget* parent = nullptr);
    ~FtpRestorePage() override;

    QString title() const override;
    void applyLanguage() override;
    void pageShown() override;
    bool showsOverallProgress() const override { return true; }
    int helpTopic() const override { return 14; }

    // The four steps, also for tests and screenshots.
    void connectButton();
    void chooseJobFolder(int row);
    void chooseBackupFolder(int row);
    void start();
    // Waits (serving events) until connecting, listing or fetching is done.
    void waitIdle();

    QComboBox* serverChoice() const { return servers_; }
    QListWidget* jobList() const { return jobs_; }
    QListWidget* backupList() const { return backups_; }
    QPushButton* startButton() const { return start_; }
    QLabel* serverLabel() const { return serverState_; }
    QLabel* filesLabel() const { return files_; }
    QLabel* kindLabel() const { return kind_; }
    QLabel* codeLabel() const { return code_; }
    TdlgSelectFiles& selectDialog() { return *dialog_; }
    bool connected() const { return client_.connected(); }

signals:
    void restoreFinished();

private:
    void fillServers();
    void clearLists();
    void setTransferBusy(bool on);
    bool refuseWhileRunning();
    void runRestore();
    const FtpServerSlot* chosenSlot() const;

    FtpClient client_;
    FtpProtocolLog log_;
    std::unique_ptr<TBackupFile> engine_;
    FtpFileList downloaded_;
    QString jobFolder_;
    QString backupFolder_;

    QLabel* step1_;
    QComboBox* servers_;
    QPushButton* connect_;
    QLabel* serverCaption_;
    QLabel* serverState_;
    QLabel* step2_;
    QListWidget* jobs_;
    QLabel* step3_;
    QListWidget* backups_;
    QLabel* step4_;
    QPushButton* start_;
    QLabel* backupCaption_;
    QLabel* backupName_;
    QLabel* backupFolderName_;
    QLabel* kind_;
    QLabel* filesCaption_;
    QLabel* files_;
    QLabel* code_;
    TdlgSelectFiles* dialog_;
    BackgroundTask* task_;
};

} // namespace ulvex::desktop
