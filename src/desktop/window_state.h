#pragma once

// The shared state of the main window through which the pages keep out of
// each other's way: the busy states of the runs, the continue flag that
// Abort clears, the settings-changed marker and the flags the command line
// and the service control set. Lives on the window thread; only the
// continue flag is read from worker threads.

#include <QObject>

#include <atomic>

namespace ulvex::desktop {

enum class Busy {
    DiskRun,      // a disk backup run
    DiskRestore,  // a disk restore
    FtpRun,       // an FTP backup run
    FtpTransfer,  // an FTP restore, or its connecting and listing
    Immediate,    // the immediate backup handles a change or a periodic pass
};

class WindowState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isBusy(Busy kind) const { return (busy_ & bit(kind)) != 0; }
    void setBusy(Busy kind, bool on);
    // A disk run, disk restore, FTP run or FTP transfer: page changes and
    // other runs are refused.
    bool runOrTransferBusy() const;
    // Any of the five busy states.
    bool anyBusy() const { return busy_ != 0; }

    // The FTP client of the FTP pages is connected.
    bool ftpConnected() const { return ftpConnected_; }
    void setFtpConnected(bool on) { ftpConnected_ = on; }

    // The current run may go on; Abort and errors clear it. Worker threads
    // read it between steps.
    std::atomic<bool>& continueFlag() { return continue_; }
    void abortRun() { continue_.store(false); }

    bool settingsChanged() const { return settingsChanged_; }
    void setSettingsChanged(bool on);
    // Every edit of a setting or list calls this (connect editors to it).
    void markSettingsChanged() { setSettingsChanged(true); }

    bool silent = false;          // no message boxes: messages go to the report
    bool closeAfterRun = false;   // end the program after the command-line runs
    bool closing = false;         // the program is closing
    bool settingsLoaded = false;  // the window was shown and the settings read

    bool serviceInstalled() const { return serviceInstalled_; }
    void setServiceInstalled(bool on);
    // The service answers on the status link: runs are handed to it.
    bool serviceLink() const { return serviceLink_; }
    void setServiceLink(bool on);

signals:
    void busyChanged();
    void settingsChangedMarker(bool on);
    void serviceChanged();

private:
    static unsigned bit(Busy kind) { return 1u << static_cast<unsigned>(kind); }

    unsigned busy_ = 0;
    bool ftpConnected_ = false;
    std::atomic<bool> continue_{true};
    bool settingsChanged_ = false;
    bool serviceInstalled_ = false;
    bool serviceLink_ = false;
};

} // namespace ulvex::desktop
