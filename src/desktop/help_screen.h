#pragma once

// The help screen of the main window: the help window (TdlgHelp) created with
// the window and opened by the Help button and F1 with the current page's
// topic (the page's help text of the language file). Both open the manual of
// the current language, so F1 after a language change shows the new one.

namespace ulvex::desktop {

class HelpWindow;
class MainWindow;

// Creates the help window as a child of `window` and connects it.
HelpWindow* attachHelpScreen(MainWindow& window);

} // namespace ulvex::desktop
