#pragma once

// The one place every message box of the desktop program goes through.
//
// - Silent (command-line and scheduled runs): nothing is shown; the text goes
//   to the open report through the report sink, and the silent answer given
//   by the caller is returned at once.
// - Tests install an answerer: it is asked instead of a box, so no test ever
//   blocks on a window.
// - Otherwise a modal QMessageBox on the window thread.
//
// Call only from the window thread; a worker reaches it through RunWorker.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ulvex::desktop {

enum class MessageKind { Information, Warning, Error, Question };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
    MessageKind kind = MessageKind::Information;
    QString text;
    MessageButtons buttons = MessageButtons::Ok;
};

class Messages {
public:
    using Answerer = std::function<Answer(const MessageRequest&)>;
    using ReportSink = std::function<void(const QString& line)>;

    // The parent of the boxes (the main window).
    void setParent(QWidget* parent) { parent_ = parent; }
    void setAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    // Where silent messages go (the open report); none: they are dropped.
    void setReportSink(ReportSink sink) { reportSink_ = std::move(sink); }

    // Shows the message; `silentAnswer` is the answer in the silent state.
    Answer show(const MessageRequest& request, Answer silentAnswer = Answer::Ok);

    void information(const QString& text);
    void warning(const QString& text);
    void error(const QString& text);
    // OK/Cancel confirmation; true for OK. Silent: `silentAnswer`.
    bool confirm(const QString& text, bool silentAnswer = true);
    // Yes/No question; true for Yes. Silent: `silentAnswer`.
    bool ask(const QString& text, bool silentAnswer = false);

    // Every text shown or answered since the start (tests read it).
    const QStringList& history() const { return history_; }

private:
    Answer showBox(const MessageRequest& request) const;

    QWidget* parent_ = nullptr;
    Answerer answerer_;
    ReportSink reportSink_;
    bool silent_ = false;
    QStringList history_;
};

} // namespace ulvex::desktop
