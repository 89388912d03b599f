/*
 * Keeps the window's busy bits and flags, and emits a signal only when a value actually changes,
 * so repeated sets cause no extra updates.
 */
#include "desktop/window_state.h"

namespace ulvex::desktop {

void WindowState::setBusy(Busy kind, bool on)
{
    const unsigned before = busy_;
    // Each Busy value owns one bit; turning DiskRun on while Immediate is set gives 0b10001.
    busy_ = on ? (busy_ | bit(kind)) : (busy_ & ~bit(kind));
    if (busy_ != before)
        emit busyChanged();
}

bool WindowState::runOrTransferBusy() const
{
    return isBusy(Busy::DiskRun) || isBusy(Busy::DiskRestore) || isBusy(Busy::FtpRun) ||
           isBusy(Busy::FtpTransfer);
}

void WindowState::setSettingsChanged(bool on)
{
    if (settingsChanged_ == on)
        return;
    settingsChanged_ = on;
    emit settingsChangedMarker(on);
}

void WindowState::setServiceInstalled(bool on)
{
    if (serviceInstalled_ == on)
        return;
    serviceInstalled_ = on;
    // Both service flags share this one signal.
    emit serviceChanged();
}

void WindowState::setServiceLink(bool on)
{
    if (serviceLink_ == on)
        return;
    serviceLink_ = on;
    emit serviceChanged();
}

} // namespace ulvex::desktop
