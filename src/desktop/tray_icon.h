#pragma once

// The icon in the notification area: the hint "Ulvex Backup (monitoring)", a
// menu with Open and Exit, and a 500 ms animation while a disk or FTP run is
// going on. Where the desktop has no tray the object exists without an icon.

#include <QIcon>
#include <QObject>
#include <QTimer>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ulvex::desktop {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    bool available() const { return icon_ != nullptr; }
    void setMenuTexts(const QString& open, const QString& exit);
    // Animated with `hint` while running; the monitoring hint otherwise.
    void setRunning(bool running, const QString& hint);
    bool animating() const { return animation_.isActive(); }
    QString hint() const { return hint_; }

signals:
    void openRequested();
    void exitRequested();

private:
    void nextFrame();

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* exit_ = nullptr;
    QIcon idle_;
    QIcon busy_;
    QTimer animation_;
    bool busyFrame_ = false;
    QString hint_;
};

} // namespace ulvex::desktop
