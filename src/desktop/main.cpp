// ulvexbackup: the desktop program of Ulvex Backup.

#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "desktop/screenshots.h"
#include "desktop/single_instance.h"
#include "desktop/ui_texts.h"
#include "platform/data_folder.h"

#include <QApplication>

#include <cstdio>

using namespace ulvex;
using namespace ulvex::desktop;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(toQ(ui::fixed::ApplicationTitle));
    QApplication::setApplicationDisplayName(toQ(ui::fixed::ApplicationTitle));
    QApplication::setOrganizationName(QStringLiteral("UlvexBackup"));
    QApplication::setQuitOnLastWindowClosed(true);

    // The program's own path is dropped, leaving only the switches for the screenshot helpers, the
    // hand-over and the window.
    QStringList arguments = QApplication::arguments().mid(1);
    const QString screenshotFolder = TakeScreenshotSwitch(arguments);
    const bool screenshotMaximized = TakeMaximizedSwitch(arguments);

    // The single instance is keyed by the data folder path. When listen fails, another copy is
    // taken to be running, and the arguments are handed to it instead of opening a second window.
    SingleInstance instance(toQ(dataFolderPath()));
    if (!instance.listen()) {
        // Busy and NoAnswer end this process with exit code 1; any other hand-over result ends it
        // with 0.
        switch (instance.handOver(arguments)) {
        case HandOver::Busy:
            std::fprintf(stderr, "%s\n", ui::fixed::CopyBusy.data());
            return 1;
        case HandOver::NoAnswer:
            std::fprintf(stderr, "ulvexbackup: the running copy does not answer\n");
            return 1;
        default:
            return 0;
        }
    }

    MainWindowOptions options;
    options.arguments = arguments;
    MainWindow window(std::move(options));
    if (!window.startedOk())
        return 1;
    // The handler is set only after the window started correctly. The lambda captures the local
    // window, which lives until exec returns.
    instance.setHandler([&window](const QStringList& args) { return window.handleSecondStart(args); });
    window.show();
    if (!screenshotFolder.isEmpty())
        ScheduleScreenshots(window, screenshotFolder, screenshotMaximized);
    return QApplication::exec();
}
