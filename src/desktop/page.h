#pragma once

// The base of every page of the main window.
//
// How a page plugs in:
// - It gets the shared DesktopContext: file names, language texts, lists,
//   settings, the WindowState busy flags, Messages and WindowActions.
// - applyLanguage() sets every caption from the language table by name
//   (desktop/ui_texts.h, common/language.h); it runs at start and whenever
//   the language changes. Never put a literal caption in a page.
// - pageShown() runs each time the page becomes current (after the window's
//   page-change rules allowed it).
// - A run: refuse to start while state.runOrTransferBusy() or
//   state.isBusy(Busy::Immediate); else state.setBusy(kind, true),
//   window->lockPages(true), window->setTrayRunning(true, text(ui::TrayRunning)),
//   then window->runWorker().start(step). The step checks
//   RunContext::shouldContinue() (Abort clears it) and reaches the window
//   through post()/ask(). On RunWorker::finished clear the busy state, unlock,
//   stop the tray animation.
// - Every message box goes through context.messages (silent runs write to the
//   report, tests answer it).
// - Edits of settings or lists call state.markSettingsChanged().
// - Grids are JobGrid views over a TableModel of context.lists; the window
//   finds them by their grid name to load and save their column widths.

#include "desktop/desktop_context.h"

#include <QWidget>

namespace ulvex::desktop {

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(DesktopContext& context, QWidget* parent = nullptr)
        : QWidget(parent), context_(context)
    {
    }

    // The page's caption in the page control.
    virtual QString title() const = 0;
    virtual void applyLanguage() = 0;
    virtual void pageShown() {}
    // The overall-progress panel (progress, result, Abort) is shown with it.
    virtual bool showsOverallProgress() const { return false; }
    // The help topic of the page (help text number of the language file).
    virtual int helpTopic() const { return 0; }
    // The window was shown for the first time and the command line read
    // (the immediate backup starts its timer here unless the service runs or
    // the program closes after its runs).
    virtual void windowShown() {}
    // The job lists were read (at start): models over them reload.
    virtual void listsLoaded() {}
    // The window closes: last work before the settings are saved (the
    // immediate backup saves its queue here).
    virtual void windowClosing() {}

protected:
    DesktopContext& context() const { return context_; }
    QString text(int number) const { return context_.text(number); }

private:
    DesktopContext& context_;
};

} // namespace ulvex::desktop
