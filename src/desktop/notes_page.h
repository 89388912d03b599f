#pragma once

// The notes page: free text of the user, kept in "Notes.txt".

#include "desktop/page.h"

class QPlainTextEdit;

namespace ulvex::desktop {

class NotesPage : public Page {
    Q_OBJECT
public:
    explicit NotesPage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override {}
    int helpTopic() const override { return 17; }

    // The lists' notes into the editor, and back (before a save).
    void loadNotes();
    void storeNotes();

private:
    QPlainTextEdit* editor_;
};

} // namespace ulvex::desktop
