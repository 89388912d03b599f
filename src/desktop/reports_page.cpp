/*
 * A page that shows one report as read-only, unwrapped, fixed-width text, with its file name above
 * it. loadLatest remembers the folder and shows the newest report file in it. loadFile reads any
 * report file line by line into showReport. The button opens a file dialog in the remembered
 * folder, and shownName and shownText read back what is displayed.
 */
#include "desktop/reports_page.h"

#include "backup/desktop_report.h"
#include "desktop/ui_texts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ulvex::desktop {

ReportsPage::ReportsPage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    nameCaption_ = new QLabel(this);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("reportName"));
    // The name can be selected and copied with the mouse but not edited.
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    other_ = new QPushButton(this);
    top->addWidget(nameCaption_);
    top->addWidget(name_, 1);
    top->addWidget(other_);
    layout->addLayout(top);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(text_, 1);
    connect(other_, &QPushButton::clicked, this, &ReportsPage::openOther);
}

QString ReportsPage::title() const
{
    return text(ui::PageReports);
}

void ReportsPage::applyLanguage()
{
    nameCaption_->setText(text(ui::ReportFileName));
    other_->setText(text(ui::AnotherReport));
}

void ReportsPage::showReport(const QStringList& lines, const QString& name)
{
    text_->setPlainText(lines.join(QLatin1Char('\n')));
    name_->setText(name);
}

void ReportsPage::loadLatest(const QString& folder)
{
    // Stored before the lookup, so the dialog of openOther starts in this folder even when no
    // report is found.
    folder_ = folder;
    const auto latest = LatestReportFile(fromQ(folder));
    if (latest)
        loadFile(toQ(latest->string()));
}

bool ReportsPage::loadFile(const QString& path)
{
    // Missing paths and directories are rejected before reading, and the shown report stays as it
    // was.
    if (!QFileInfo(path).isFile())
        return false;
    QStringList lines;
    for (const std::string& line : ReadReportLines(fromQ(path).c_str()))
        lines.append(toQ(line));
    showReport(lines, QFileInfo(path).fileName());
    return true;
}

QString ReportsPage::shownName() const
{
    return name_->text();
}

QString ReportsPage::shownText() const
{
    return text_->toPlainText();
}

void ReportsPage::openOther()
{
    // folder_ is empty until loadLatest runs, in which case the dialog chooses its own start
    // folder.
    const QString file = QFileDialog::getOpenFileName(
        this, toQ(ui::fixed::SelectReportTitle), folder_, toQ(ui::fixed::ReportFilter));
    // A cancelled dialog returns an empty name and changes nothing.
    if (!file.isEmpty())
        loadFile(file);
}

} // namespace ulvex::desktop
