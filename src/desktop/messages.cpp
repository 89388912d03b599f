/*
 * Routes every message through show, which picks one of three paths. In the silent state the text
 * goes to the report sink and the caller's silent answer comes back at once. With an answerer
 * installed, that function decides. Otherwise showBox opens a modal QMessageBox and maps the
 * pressed button to an Answer. The information, warning and error helpers always offer a single OK
 * button, while confirm and ask turn the Answer into a bool.
 */
#include "desktop/messages.h"

#include "desktop/qt_text.h"
#include "desktop/ui_texts.h"

#include <QMessageBox>

namespace ulvex::desktop {

Answer Messages::show(const MessageRequest& request, Answer silentAnswer)
{
    // Appended before any branch, so silent and answered messages are recorded in the history as
    // well.
    history_.append(request.text);
    if (silent_) {
        if (reportSink_)
            reportSink_(request.text);
        // Returns whatever the caller passed; for example, confirm(text, false) yields
        // Answer::Cancel here and so returns false.
        return silentAnswer;
    }
    // The answerer wins over the box but not over the silent state, which is checked first.
    if (answerer_)
        return answerer_(request);
    return showBox(request);
}

void Messages::information(const QString& text)
{
    show({MessageKind::Information, text, MessageButtons::Ok});
}

void Messages::warning(const QString& text)
{
    show({MessageKind::Warning, text, MessageButtons::Ok});
}

void Messages::error(const QString& text)
{
    show({MessageKind::Error, text, MessageButtons::Ok});
}

bool Messages::confirm(const QString& text, bool silentAnswer)
{
    // With the default silentAnswer of true, a silent confirm returns Answer::Ok and so proceeds.
    return show({MessageKind::Question, text, MessageButtons::OkCancel},
                silentAnswer ? Answer::Ok : Answer::Cancel) == Answer::Ok;
}

bool Messages::ask(const QString& text, bool silentAnswer)
{
    // With the default silentAnswer of false, a silent ask returns Answer::No.
    return show({MessageKind::Question, text, MessageButtons::YesNo},
                silentAnswer ? Answer::Yes : Answer::No) == Answer::Yes;
}

Answer Messages::showBox(const MessageRequest& request) const
{
    // These defaults stand only if kind or buttons holds a value the switches do not list.
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.kind) {
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
    case MessageKind::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.buttons) {
    case MessageButtons::Ok: buttons = QMessageBox::Ok; break;
    case MessageButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MessageButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MessageButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(icon, toQ(ui::fixed::ApplicationTitle), request.text, buttons, parent_);
    // Any result other than Ok, Yes or No, including Cancel, becomes Answer::Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

} // namespace ulvex::desktop
