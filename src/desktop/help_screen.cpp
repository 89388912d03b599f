/*
 * Creates the help window as a child of the main window and connects the main window's help
 * request to it. Each request reloads the current language's manual path before opening the
 * topic's help text. Notices from the help window go to the context's information message.
 */
#include "desktop/help_screen.h"

#include "desktop/help/help_window.h"
#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "desktop/ui_texts.h"

namespace ulvex::desktop {

HelpWindow* attachHelpScreen(MainWindow& window)
{
    DesktopContext& context = window.context();
    auto* help = new HelpWindow(toQ(ui::fixed::ApplicationTitle), toQ(context.texts.helpDocument().string()), &window);
    help->setObjectName(QStringLiteral("helpScreen"));
    help->setNotifier([&context](const QString& message) { context.messages.information(message); });
    QObject::connect(&window, &MainWindow::helpRequested, help, [&context, help](int topic) {
        // The path is set again on every request, so a language changed after the window was
        // created takes effect.
        help->setDocumentPath(toQ(context.texts.helpDocument().string()));
        help->open(toQ(context.texts.helpText(topic)));
    });
    return help;
}

} // namespace ulvex::desktop
