/*
 * Settings tab for disk backups: a default target folder, programs to run before and after a full
 * run, and three spin boxes for age in days, backups kept and shutdown delay in seconds. load
 * copies a DesktopSettings into the widgets inside a Loading scope, and store copies them back
 * with the texts trimmed. Edits mark the tab changed, through watch for the folder field and
 * through each ProgramField's edited signal.
 */
#include "desktop/disk_settings_tab.h"

#include "desktop/folder_field.h"
#include "desktop/program_field.h"
#include "desktop/ui_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace ulvex::desktop {

DiskSettingsTab::DiskSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* grid = new QGridLayout(this);
    defaultTargetLabel_ = new QLabel(this);
    defaultTarget_ = new FolderField(context.messages, toQ(ui::fixed::SelectTitle),
                                     toQ(ui::fixed::CouldNotCreateDefaultDir), this);
    defaultTarget_->setObjectName(QStringLiteral("defaultTarget"));
    // Only the folder field's line edit is watched. The two program fields report their edits
    // through their own signal below.
    watch(defaultTarget_->lineEdit());
    runBeforeLabel_ = new QLabel(this);
    runBefore_ = new ProgramField(this);
    runAfterLabel_ = new QLabel(this);
    runAfter_ = new ProgramField(this);
    connect(runBefore_, &ProgramField::edited, this, [this] { markChanged(); });
    connect(runAfter_, &ProgramField::edited, this, [this] { markChanged(); });

    maxAgeLabel_ = new QLabel(this);
    // Each spin box takes its limits from a named range constant, so loaded values outside it are
    // held to the range by the spin box.
    maxAge_ = rangeSpin(kMaxAgeRange);
    maxAgeUnit_ = new QLabel(this);
    minKeepLabel_ = new QLabel(this);
    minKeep_ = rangeSpin(kMinKeepRange);
    minKeepUnit_ = new QLabel(this);
    delayLabel_ = new QLabel(this);
    delay_ = rangeSpin(kShutdownDelayRange);
    delayUnit_ = new QLabel(this);

    int row = 0;
    grid->addWidget(defaultTargetLabel_, row, 0);
    grid->addWidget(defaultTarget_, row++, 1, 1, 2);
    grid->addWidget(runBeforeLabel_, row, 0);
    grid->addWidget(runBefore_, row++, 1, 1, 2);
    grid->addWidget(runAfterLabel_, row, 0);
    grid->addWidget(runAfter_, row++, 1, 1, 2);
    // An empty 12-pixel row separates the path fields from the numeric ones.
    grid->setRowMinimumHeight(row++, 12);
    grid->addWidget(maxAgeLabel_, row, 0);
    grid->addWidget(maxAge_, row, 1);
    grid->addWidget(maxAgeUnit_, row++, 2);
    grid->addWidget(minKeepLabel_, row, 0);
    grid->addWidget(minKeep_, row, 1);
    grid->addWidget(minKeepUnit_, row++, 2);
    grid->addWidget(delayLabel_, row, 0);
    grid->addWidget(delay_, row, 1);
    grid->addWidget(delayUnit_, row++, 2);
    // The unit column takes the spare width, keeping labels and spin boxes compact, and the
    // stretch below the last row keeps the fields at the top.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
}

QString DiskSettingsTab::title() const
{
    return text(ui::TabDisk);
}

int DiskSettingsTab::helpText() const
{
    return ui::HelpDiskTab;
}

void DiskSettingsTab::applyLanguage()
{
    defaultTargetLabel_->setText(text(ui::DefaultTarget));
    runBeforeLabel_->setText(text(ui::RunBeforeFull));
    runAfterLabel_->setText(text(ui::RunAfterFull));
    runBefore_->setTestCaption(text(ui::TestProgram), text(ui::TestProgramHint));
    runAfter_->setTestCaption(text(ui::TestProgram), text(ui::TestProgramHint));
    maxAgeLabel_->setText(text(ui::DiskRemoveOlder));
    maxAgeUnit_->setText(text(ui::DiskDays));
    minKeepLabel_->setText(text(ui::DiskKeepAtLeast));
    minKeepUnit_->setText(text(ui::DiskBackups));
    delayLabel_->setText(text(ui::ShutdownDelay));
    delayUnit_->setText(text(ui::Seconds));
    delay_->setToolTip(text(ui::ShutdownDelayHint1) + QStringLiteral("\n") +
                       text(ui::ShutdownDelayHint2));
}

void DiskSettingsTab::load(const DesktopSettings& s)
{
    // The Loading object lives until the end of load and covers every setText and setValue below.
    Loading loading(*this);
    defaultTarget_->setText(toQ(s.defaultTarget));
    runBefore_->setText(toQ(s.runBefore));
    runAfter_->setText(toQ(s.runAfter));
    maxAge_->setValue(s.diskMaxAge);
    minKeep_->setValue(s.diskMinKeep);
    delay_->setValue(s.shutdownDelay);
}

void DiskSettingsTab::store(DesktopSettings& s) const
{
    // Texts are trimmed so that leading or trailing spaces in a path are not saved, while the spin
    // values are taken as they stand.
    s.defaultTarget = fromQ(defaultTarget_->text().trimmed());
    s.runBefore = fromQ(runBefore_->text().trimmed());
    s.runAfter = fromQ(runAfter_->text().trimmed());
    s.diskMaxAge = maxAge_->value();
    s.diskMinKeep = minKeep_->value();
    s.shutdownDelay = delay_->value();
}

} // namespace ulvex::desktop
