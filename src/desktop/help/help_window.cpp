/*
 * Provides the non-modal help dialog: a Goto list of the manual's bookmarks, a search field with
 * Search and Next, and a read-only viewer for an RTF document. open loads the document only while
 * the window is hidden, then shows it and moves to the topic's bookmark; if the window is already
 * visible, it only moves. Searches run forward from the viewer's cursor. The default button
 * follows the search state, so Enter in the field means Search after an edit and Next after a hit.
 */
#include "desktop/help/help_window.h"

#include "desktop/help/help_topic.h"
#include "desktop/help/rtf_reader.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace ulvex::desktop {

namespace {

// The pale yellow page of the manual.
const QColor kViewerBackground(0xFF, 0xFF, 0xC4);

// The wait cursor for as long as the window opens.
class WaitCursor {
public:
    // The cursor is restored in the destructor, so both return paths of open restore it.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QPushButton* plainButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);  // the default button follows the search, not the focus
    return button;
}

} // namespace

HelpWindow::HelpWindow(const QString& applicationTitle, const QString& documentPath, QWidget* parent)
    : QDialog(parent), documentPath_(documentPath)
{
    setWindowTitle(QStringLiteral("Help - ") + applicationTitle);
    setModal(false);

    gotoLabel_ = new QLabel(this);
    gotoList_ = new QComboBox(this);
    gotoList_->setObjectName(QStringLiteral("helpGoto"));
    gotoList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    gotoList_->setMinimumContentsLength(16);
    gotoLabel_->setBuddy(gotoList_);
    searchLabel_ = new QLabel(this);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("helpSearchField"));
    // The minimum width fits about 16 average characters of the field's font.
    searchField_->setMinimumWidth(searchField_->fontMetrics().averageCharWidth() * 16);
    searchLabel_->setBuddy(searchField_);
    searchButton_ = plainButton(QStringLiteral("helpSearch"), this);
    nextButton_ = plainButton(QStringLiteral("helpNext"), this);
    closeButton_ = plainButton(QStringLiteral("helpClose"), this);

    viewer_ = new QTextBrowser(this);
    viewer_->setObjectName(QStringLiteral("helpViewer"));
    viewer_->setReadOnly(true);
    // With link following off, every click goes to openLink instead of being loaded by the
    // browser.
    viewer_->setOpenLinks(false);
    viewer_->setPlainText(QStringLiteral("No help document has been loaded."));
    QPalette palette = viewer_->palette();
    palette.setColor(QPalette::Base, kViewerBackground);
    palette.setColor(QPalette::Text, Qt::black);
    viewer_->setPalette(palette);

    auto* top = new QHBoxLayout;
    top->addWidget(gotoLabel_);
    top->addWidget(gotoList_, 1);
    top->addSpacing(12);
    top->addWidget(searchLabel_);
    top->addWidget(searchField_, 1);
    top->addWidget(searchButton_);
    top->addWidget(nextButton_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(viewer_, 1);
    layout->addLayout(bottom);
    applyCaptions();

    // activated fires only for a user's choice. The setCurrentIndex in moveToTopic therefore does
    // not start a second move.
    connect(gotoList_, &QComboBox::activated, this, [this](int index) {
        moveToBookmark(gotoList_->itemText(index));
        viewer_->setFocus();
    });
    connect(searchButton_, &QPushButton::clicked, this, &HelpWindow::search);
    connect(nextButton_, &QPushButton::clicked, this, &HelpWindow::searchNext);
    // Close only hides the dialog, and it is reused by the next open.
    connect(closeButton_, &QPushButton::clicked, this, &HelpWindow::hide);
    connect(searchField_, &QLineEdit::textEdited, this, [this] { setDefaultButton(searchButton_); });
    // Enter with a default button clicks that button; without one it searches.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        // If a default button is set, the dialog's Enter handling clicks it, so searching here too
        // would run the search twice.
        if (!searchButton_->isDefault() && !nextButton_->isDefault())
            search();
    });
    connect(viewer_, &QTextBrowser::anchorClicked, this, &HelpWindow::openLink);
    searchField_->installEventFilter(this);
}

void HelpWindow::open(const QString& topic)
{
    WaitCursor wait;
    topic_ = topic;
    if (isVisible()) {
        moveToTopic();
        return;
    }
    applyCaptions();
    placeInWorkArea();
    loadDocument();
    viewer_->setReadOnly(true);
    show();
    moveToTopic();
    raise();
    activateWindow();
}

// The bookmarks are read back from the Goto list, so there are none when the document is missing
// or could not be read.
QStringList HelpWindow::bookmarks() const
{
    QStringList names;
    for (int i = 0; i < gotoList_->count(); ++i)
        names << gotoList_->itemText(i);
    return names;
}

int HelpWindow::viewerPosition() const
{
    return viewer_->textCursor().position();
}

void HelpWindow::applyCaptions()
{
    gotoLabel_->setText(QStringLiteral("&Goto:"));
    searchLabel_->setText(QStringLiteral("&Search:"));
    searchButton_->setText(QStringLiteral("Search"));
    nextButton_->setText(QStringLiteral("&Next"));
    closeButton_->setText(QStringLiteral("&Close"));
}

void HelpWindow::placeInWorkArea()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Half the available width and height, but no smaller than the minimum size hint, placed in
    // the bottom-right corner. For example, a 1920x1040 area at the origin gives 960x520 at x =
    // 1919 + 1 - 960 = 960 and y = 1039 + 1 - 520 = 520.
    const QSize size = QSize(area.width() / 2, area.height() / 2).expandedTo(minimumSizeHint());
    resize(size);
    move(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
}

void HelpWindow::loadDocument()
{
    if (!QFileInfo::exists(documentPath_)) {
        // The Goto list is cleared on every path, so bookmarks of an earlier document never
        // remain.
        gotoList_->clear();
        viewer_->setPlainText(QStringLiteral("The help document %1 was not found.").arg(documentPath_));
        return;
    }
    RtfReadResult read = RtfReader::readFile(documentPath_);
    gotoList_->clear();
    if (!read.ok()) {
        viewer_->setPlainText(read.error);
        return;
    }
    // The viewer deletes its own first document; one of ours goes here.
    QPointer<QTextDocument> previous = viewer_->document();
    read.document->setParent(viewer_);
    viewer_->setDocument(read.document.release());
    // Only a document the viewer owns is deleted. QPointer reads as null if that document was
    // already deleted elsewhere.
    if (previous && previous->parent() == viewer_)
        delete previous.data();
    gotoList_->addItems(read.bookmarks);
    if (gotoList_->count() > 0)
        gotoList_->setCurrentIndex(0);
}

void HelpWindow::moveToTopic()
{
    const QString bookmark = bookmarkForTopic(bookmarks(), topic_);
    if (bookmark.isEmpty())
        return;
    // findText with MatchExactly finds the same entry that bookmarkForTopic returned.
    gotoList_->setCurrentIndex(gotoList_->findText(bookmark, Qt::MatchExactly));
    moveToBookmark(bookmark);
}

void HelpWindow::moveToBookmark(const QString& name)
{
    const int position = bookmarkPosition(*viewer_->document(), name);
    // For a name with no position, the cursor and scroll stay where they were.
    if (position < 0)
        return;
    QTextCursor cursor(viewer_->document());
    cursor.setPosition(position);
    viewer_->setTextCursor(cursor);
    viewer_->scrollToAnchor(name);
}

void HelpWindow::openLink(const QUrl& url)
{
    const QString target = url.toString();
    // Links starting with '#' move within the manual. Other targets go to the desktop, and text
    // without a scheme is first turned into a URL by fromUserInput.
    if (target.startsWith(QLatin1Char('#'))) {
        moveToBookmark(url.fragment(QUrl::FullyDecoded));
        return;
    }
    QDesktopServices::openUrl(url.scheme().isEmpty() ? QUrl::fromUserInput(target) : url);
}

bool HelpWindow::findForward()
{
    const QString text = searchField_->text();
    if (text.isEmpty())
        return false;
    // The search starts at the current cursor, and after a selection, past it. So the hit selected
    // by one call makes the next call find the following hit. The search does not wrap to the top,
    // and a miss leaves the cursor unchanged.
    const QTextCursor found = viewer_->document()->find(text, viewer_->textCursor());
    if (found.isNull())
        return false;
    viewer_->setTextCursor(found);
    viewer_->ensureCursorVisible();
    return true;
}

void HelpWindow::search()
{
    if (findForward()) {
        setDefaultButton(nextButton_);
        return;
    }
    // Only Search, not Next, sends "Not found" to the notifier, and only when one is set.
    if (notifier_)
        notifier_(QStringLiteral("Not found"));
    searchFailed();
}

void HelpWindow::searchNext()
{
    if (findForward()) {
        setDefaultButton(nextButton_);
        return;
    }
    searchFailed();
}

void HelpWindow::searchFailed()
{
    // Selecting the whole field lets the next typing replace the failed text. No default button is
    // left, so Enter searches again.
    searchField_->setFocus();
    searchField_->selectAll();
    setDefaultButton(nullptr);
}

void HelpWindow::setDefaultButton(QPushButton* button)
{
    searchButton_->setDefault(button == searchButton_);
    nextButton_->setDefault(button == nextButton_);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Focusing the field clears both defaults, so Enter there runs search through returnPressed.
    if (watched == searchField_ && event->type() == QEvent::FocusIn)
        setDefaultButton(nullptr);
    return QDialog::eventFilter(watched, event);
}

} // namespace ulvex::desktop
