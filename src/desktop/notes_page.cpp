/*
 * A page with one plain-text editor that mirrors context().lists.notes. loadNotes joins the list's
 * lines with newlines into the editor. storeNotes splits the editor text back on newlines,
 * replacing the list's whole content.
 */
#include "desktop/notes_page.h"

#include "desktop/ui_texts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ulvex::desktop {

NotesPage::NotesPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("notesEditor"));
    layout->addWidget(editor_);
}

QString NotesPage::title() const
{
    return text(ui::PageNotes);
}

void NotesPage::loadNotes()
{
    QStringList lines;
    for (const std::string& line : context().lists.notes)
        lines.append(toQ(line));
    editor_->setPlainText(lines.join(QLatin1Char('\n')));
}

void NotesPage::storeNotes()
{
    auto& notes = context().lists.notes;
    notes.clear();
    const QString all = editor_->toPlainText();
    // Without this return an empty editor would store one empty line, because splitting an empty
    // string yields a single empty element.
    if (all.isEmpty())
        return;
    for (const QString& line : all.split(QLatin1Char('\n')))
        notes.push_back(fromQ(line));
}

} // namespace ulvex::desktop
