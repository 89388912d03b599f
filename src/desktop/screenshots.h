#pragma once

// The hidden "--screenshot-pages DIR" switch: the program saves a picture of
// each page and settings tab into DIR and ends. Used by
// scripts/screenshots.sh for the documentation.

#include <QString>
#include <QStringList>

namespace ulvex::desktop {

class MainWindow;

// Removes the switch and its folder from `arguments`; the folder, or empty.
QString TakeScreenshotSwitch(QStringList& arguments);

// Removes "--screenshot-maximized" (pictures of the maximised window).
bool TakeMaximizedSwitch(QStringList& arguments);

// Once the window is shown: every page, every settings tab, then close.
void ScheduleScreenshots(MainWindow& window, const QString& folder, bool maximized);

} // namespace ulvex::desktop
