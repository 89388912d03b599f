/*
 * A settings tab in two parts. The first covers reports: create, file details, save to a folder,
 * and removal age in days. The second is a mail group: send flag, SMTP server, sender, recipients
 * one per line, subject and test button. load copies DesktopSettings into the widgets and store
 * copies them back, trimming text fields and dropping blank recipient lines. sendTestMail builds
 * settings from the current edits, sends one mail and shows the result in the status label, the
 * statusText signal and, on failure, an error box.
 */
#include "desktop/reports_settings_tab.h"

#include "backup/desktop_report.h"
#include "common/language.h"
#include "desktop/folder_field.h"
#include "desktop/ui_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <ctime>

namespace ulvex::desktop {

ReportsSettingsTab::ReportsSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    create_ = new QCheckBox(this);
    fileDetails_ = new QCheckBox(this);
    save_ = new QCheckBox(this);
    folder_ = new FolderField(context.messages, toQ(ui::fixed::SelectTitle),
                              toQ(ui::fixed::CouldNotCreateReportDir), this);
    folder_->setObjectName(QStringLiteral("reportFolder"));
    removeLabel_ = new QLabel(this);
    removeDays_ = rangeSpin(kReportRemoveRange);
    removeUnit_ = new QLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{create_, fileDetails_, save_})
        watch(w);
    // The folder field is watched through its inner line edit, where typing happens.
    watch(folder_->lineEdit());
    top->addWidget(create_, 0, 0, 1, 3);
    top->addWidget(fileDetails_, 1, 0, 1, 3);
    top->addWidget(save_, 2, 0);
    // The folder field shares the save box's row, spanning the two columns to its right.
    top->addWidget(folder_, 2, 1, 1, 2);
    top->addWidget(removeLabel_, 3, 0);
    top->addWidget(removeDays_, 3, 1);
    top->addWidget(removeUnit_, 3, 2);
    top->setColumnStretch(2, 1);
    layout->addLayout(top);

    mail_ = new QGroupBox(this);
    auto* mailLayout = new QGridLayout(mail_);
    send_ = new QCheckBox(mail_);
    smtpLabel_ = new QLabel(mail_);
    smtp_ = new QLineEdit(mail_);
    fromLabel_ = new QLabel(mail_);
    from_ = new QLineEdit(mail_);
    toLabel_ = new QLabel(mail_);
    to_ = new QPlainTextEdit(mail_);
    // Tab moves on to the next field instead of inserting a tab into the recipient list.
    to_->setTabChangesFocus(true);
    // Caps the recipient box at roughly six lines of the current font.
    to_->setMaximumHeight(fontMetrics().height() * 6);
    subjectLabel_ = new QLabel(mail_);
    subject_ = new QLineEdit(mail_);
    subjectDate_ = new QLabel(mail_);
    test_ = new QPushButton(mail_);
    testStatus_ = new QLabel(mail_);
    // Only the editable mail fields are watched; labels, the test button and its status are not.
    for (QWidget* w : std::initializer_list<QWidget*>{send_, smtp_, from_, to_, subject_})
        watch(w);
    mailLayout->addWidget(send_, 0, 0, 1, 3);
    mailLayout->addWidget(smtpLabel_, 1, 0);
    mailLayout->addWidget(smtp_, 1, 1, 1, 2);
    mailLayout->addWidget(fromLabel_, 2, 0);
    mailLayout->addWidget(from_, 2, 1, 1, 2);
    mailLayout->addWidget(toLabel_, 3, 0, Qt::AlignTop);
    mailLayout->addWidget(to_, 3, 1, 1, 2);
    mailLayout->addWidget(subjectLabel_, 4, 0);
    mailLayout->addWidget(subject_, 4, 1);
    mailLayout->addWidget(subjectDate_, 4, 2);
    mailLayout->addWidget(test_, 5, 1, Qt::AlignLeft);
    mailLayout->addWidget(testStatus_, 5, 2);
    mailLayout->setColumnStretch(1, 1);
    layout->addWidget(mail_);
    layout->addStretch(1);

    // Toggling save enables or disables the folder and removal widgets at once.
    connect(save_, &QCheckBox::toggled, this, &ReportsSettingsTab::enableSaveFields);
    connect(test_, &QPushButton::clicked, this, &ReportsSettingsTab::sendTestMail);
}

QString ReportsSettingsTab::title() const
{
    return text(ui::TabReports);
}

int ReportsSettingsTab::helpText() const
{
    return ui::HelpReportsTab;
}

void ReportsSettingsTab::applyLanguage()
{
    create_->setText(text(ui::CreateReports));
    fileDetails_->setText(text(ui::FileDetails));
    save_->setText(text(ui::SaveReportsTo));
    removeLabel_->setText(text(ui::ReportsRemoveOlder));
    removeUnit_->setText(text(ui::ReportsDays));
    send_->setText(text(ui::SendByMail));
    smtpLabel_->setText(text(ui::SmtpServer));
    fromLabel_->setText(text(ui::MailFrom));
    toLabel_->setText(text(ui::MailTo));
    subjectLabel_->setText(text(ui::MailSubject));
    subjectDate_->setText(text(ui::SubjectDateTime));
    test_->setText(text(ui::SendTestMail));
}

void ReportsSettingsTab::load(const DesktopSettings& s)
{
    Loading loading(*this);
    create_->setChecked(s.createReports);
    fileDetails_->setChecked(s.fileDetails);
    save_->setChecked(s.saveReports);
    folder_->setText(toQ(s.reportFolder));
    removeDays_->setValue(s.reportRemoveDays);
    send_->setChecked(s.sendMail);
    smtp_->setText(toQ(s.smtpServer));
    from_->setText(toQ(s.mailFrom));
    QStringList to;
    for (const std::string& r : s.recipients)
        to.append(toQ(r));
    to_->setPlainText(to.join(QLatin1Char('\n')));
    subject_->setText(toQ(s.subject));
    // Called explicitly because setChecked with an unchanged value emits no toggled, which would
    // leave the fields out of step with the box.
    enableSaveFields();
}

void ReportsSettingsTab::store(DesktopSettings& s) const
{
    s.createReports = create_->isChecked();
    s.fileDetails = fileDetails_->isChecked();
    s.saveReports = save_->isChecked();
    s.reportFolder = fromQ(folder_->text().trimmed());
    s.reportRemoveDays = removeDays_->value();
    s.sendMail = send_->isChecked();
    s.smtpServer = fromQ(smtp_->text().trimmed());
    s.mailFrom = fromQ(from_->text().trimmed());
    s.recipients.clear();
    // One recipient per line; for example, three lines with a blank middle one give two
    // recipients, each trimmed.
    for (const QString& line : to_->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            s.recipients.push_back(fromQ(line.trimmed()));
    }
    // Unlike the other text fields, the subject is stored as typed, without trimming.
    s.subject = fromQ(subject_->text());
}

void ReportsSettingsTab::setMailVisible(bool on)
{
    mail_->setVisible(on);
}

QString ReportsSettingsTab::reportFolder() const
{
    return folder_->text().trimmed();
}

QString ReportsSettingsTab::testMailStatus() const
{
    return testStatus_->text();
}

void ReportsSettingsTab::enableSaveFields()
{
    const bool on = save_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{folder_, removeLabel_, removeDays_, removeUnit_})
        w->setEnabled(on);
}

void ReportsSettingsTab::sendTestMail()
{
    // A fresh DesktopSettings filled from the widgets, so the test uses unsaved edits and leaves
    // the stored settings untouched.
    DesktopSettings s;
    store(s);
    // store does not set internetAccess, so the test sets it to iaDirect explicitly.
    s.internetAccess = iaDirect;
    testStatus_->setText(text(ui::TestMailSending));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the sending text and the wait cursor paint before the blocking send, without handling
    // user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The local time is taken once here and passed to SendTestMail.
    localtime_r(&now, &local);
    const MailOutcome outcome = SendTestMail(
        MakeReportSettings(s, context().texts.text(lang::MailFailed)),
        context().texts.text(ui::TestMailBody), local);
    // Emitted after every attempt, whether or not the mail was sent.
    emit statusText(text(ui::MailConnectionClosed));
    QApplication::restoreOverrideCursor();
    if (outcome.sent()) {
        testStatus_->setText(text(ui::TestMailSent));
    } else {
        // The error goes through Messages, so a silent run writes it to the report instead of
        // opening a box.
        context().messages.error(toQ(outcome.error));
        testStatus_->setText(text(ui::TestMailFailed));
    }
}

} // namespace ulvex::desktop
