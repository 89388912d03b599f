/*
 * Builds the Immediate backup settings tab as a three-row grid: the target folder, how often to
 * save and how old versions may get, with unit labels beside the two numbers. It also copies those
 * values between the widgets and DesktopSettings. load fills the widgets inside a Loading guard,
 * and store reads them back with the folder text trimmed. The labels are created without text, so
 * applyLanguage must run before they show anything.
 */
#include "desktop/immediate_settings_tab.h"

#include "desktop/folder_field.h"
#include "desktop/ui_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace ulvex::desktop {

ImmediateSettingsTab::ImmediateSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* grid = new QGridLayout(this);
    targetLabel_ = new QLabel(this);
    target_ = new FolderField(context.messages, toQ(ui::fixed::SelectTitle),
                              toQ(ui::fixed::CouldNotCreateDir), this);
    // Only the folder's text field is handed to watch here; the two spin boxes come ready from
    // rangeSpin with limits taken from kImEveryRange and kImRemoveRange.
    watch(target_->lineEdit());
    everyLabel_ = new QLabel(this);
    every_ = rangeSpin(kImEveryRange);
    everyUnit_ = new QLabel(this);
    removeLabel_ = new QLabel(this);
    remove_ = rangeSpin(kImRemoveRange);
    removeUnit_ = new QLabel(this);
    grid->addWidget(targetLabel_, 0, 0);
    grid->addWidget(target_, 0, 1, 1, 2);
    grid->addWidget(everyLabel_, 1, 0);
    grid->addWidget(every_, 1, 1);
    grid->addWidget(everyUnit_, 1, 2);
    grid->addWidget(removeLabel_, 2, 0);
    grid->addWidget(remove_, 2, 1);
    grid->addWidget(removeUnit_, 2, 2);
    // Column 2, the unit labels, takes the spare width and row 3 the spare height, so the fields
    // keep their natural size in the top-left corner.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
}

QString ImmediateSettingsTab::title() const
{
    return text(ui::TabImmediate);
}

int ImmediateSettingsTab::helpText() const
{
    return ui::HelpImmediateTab;
}

void ImmediateSettingsTab::applyLanguage()
{
    targetLabel_->setText(text(ui::ImTargetFolder));
    everyLabel_->setText(text(ui::ImCreateEvery));
    everyUnit_->setText(text(ui::ImMinutes));
    removeLabel_->setText(text(ui::ImRemoveOlder));
    removeUnit_->setText(text(ui::ImRemoveMinutes));
}

void ImmediateSettingsTab::load(const DesktopSettings& s)
{
    // The Loading guard lives until the method returns, so it covers all three setter calls.
    Loading loading(*this);
    target_->setText(toQ(s.imTargetDir));
    every_->setValue(s.imEvery);
    remove_->setValue(s.imRemove);
}

void ImmediateSettingsTab::store(DesktopSettings& s) const
{
    // Surrounding spaces are trimmed from the folder before it is stored; the two counts go in
    // exactly as the spin boxes hold them.
    s.imTargetDir = fromQ(target_->text().trimmed());
    s.imEvery = every_->value();
    s.imRemove = remove_->value();
}

} // namespace ulvex::desktop
