/*
 * Owns the notification-area icon, its Open/Exit menu and a blink timer. The timer is set up even
 * when there is no tray, so setRunning and animating work on every desktop. Without a tray, the
 * icon, menu and actions stay null and each use checks them first.
 */
#include "desktop/tray_icon.h"

#include "desktop/qt_text.h"
#include "desktop/ui_texts.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ulvex::desktop {

namespace {
constexpr int kAnimationMs = 500;
} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), idle_(QStringLiteral(":/icons/ulvexbackup.svg")),
      busy_(QStringLiteral(":/icons/ulvexbackup-busy.svg")), hint_(toQ(ui::fixed::TrayIdle))
{
    animation_.setInterval(kAnimationMs);
    connect(&animation_, &QTimer::timeout, this, &TrayIcon::nextFrame);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The menu has no parent, which is why the destructor deletes it.
    menu_ = new QMenu;
    open_ = menu_->addAction(QString());
    exit_ = menu_->addAction(QString());
    connect(open_, &QAction::triggered, this, &TrayIcon::openRequested);
    connect(exit_, &QAction::triggered, this, &TrayIcon::exitRequested);
    icon_ = new QSystemTrayIcon(idle_, this);
    icon_->setContextMenu(menu_);
    icon_->setToolTip(hint_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Both a single and a double click ask to open the window.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            emit openRequested();
    });
    icon_->show();
}

TrayIcon::~TrayIcon()
{
    if (icon_)
        icon_->hide();
    delete menu_;
}

void TrayIcon::setMenuTexts(const QString& open, const QString& exit)
{
    if (open_)
        open_->setText(open);
    if (exit_)
        exit_->setText(exit);
}

void TrayIcon::setRunning(bool running, const QString& hint)
{
    hint_ = running ? hint : toQ(ui::fixed::TrayIdle);
    if (running) {
        animation_.start();
    } else {
        animation_.stop();
        // The next run then starts from the idle frame, so its first tick shows the busy icon.
        busyFrame_ = false;
    }
    if (icon_) {
        icon_->setToolTip(hint_);
        // Both starting and stopping reset to the idle icon; while running, nextFrame alternates
        // the two.
        icon_->setIcon(idle_);
    }
}

void TrayIcon::nextFrame()
{
    busyFrame_ = !busyFrame_;
    if (icon_)
        icon_->setIcon(busyFrame_ ? busy_ : idle_);
}

} // namespace ulvex::desktop
