#pragma once

// TdlgHelp: the help screen. A window beside the main window (not modal)
// that shows the user manual of the current language, opened at the topic
// of the page the user works on.
//
// - open(topic): when hidden, it is shown in the bottom right quarter of the
//   screen's work area with the document loaded afresh; when already
//   visible, it only moves to the topic (size and place stay).
// - A topic leads to a bookmark by bookmarkForTopic(); one that leads to none
//   leaves the viewer where it is.
// - "Goto" lists the bookmarks; Search and Next find text forward from the
//   viewer's cursor. Search that finds nothing reports "Not found" through the
//   notifier (the program's message boxes; tests answer it).
// - Default button: Next after a find; none after a failed search or Next,
//   or when the search field is entered; Search once the user types in it.
// - Links open with the desktop's handler; "#name" links move to a bookmark.
// - Escape or Close hides the window.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace ulvex::desktop {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    using Notifier = std::function<void(const QString& message)>;

    // `applicationTitle` makes the caption "Help - <title>"; `documentPath`
    // is the manual shown until setDocumentPath() names another.
    HelpWindow(const QString& applicationTitle, const QString& documentPath, QWidget* parent = nullptr);

    // Where "Not found" goes; none: it is not shown.
    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    void setDocumentPath(const QString& path) { documentPath_ = path; }
    const QString& documentPath() const { return documentPath_; }

    // Shows the window at `topic`, or moves there when it is already shown.
    void open(const QString& topic);

    const QString& topic() const { return topic_; }
    QStringList bookmarks() const;
    // Position of the viewer's cursor in the document.
    int viewerPosition() const;

    void search();
    void searchNext();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCaptions();
    void placeInWorkArea();
    void loadDocument();
    void moveToTopic();
    void moveToBookmark(const QString& name);
    void openLink(const QUrl& url);
    bool findForward();
    void searchFailed();
    void setDefaultButton(QPushButton* button);

    QString documentPath_;
    QString topic_;
    Notifier notifier_;

    QLabel* gotoLabel_ = nullptr;
    QComboBox* gotoList_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QTextBrowser* viewer_ = nullptr;
};

} // namespace ulvex::desktop
