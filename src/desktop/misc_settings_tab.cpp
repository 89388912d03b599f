/*
 * A settings tab with one combo box of language names inside a group box. setLanguages refills the
 * list from outside. Picking an entry marks the tab changed and emits languageChosen with the
 * entry's text. store writes back the language the shared texts report as current, not the combo's
 * own selection.
 */
#include "desktop/misc_settings_tab.h"

#include "desktop/ui_texts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace ulvex::desktop {

MiscSettingsTab::MiscSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    group_ = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group_);
    list_ = new QComboBox(group_);
    list_->setObjectName(QStringLiteral("languageList"));
    list_->setMinimumWidth(220);
    groupLayout->addWidget(list_);
    layout->addWidget(group_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // activated fires only on a user choice, so the programmatic selection in setLanguages neither
    // marks a change nor emits languageChosen.
    connect(list_, &QComboBox::activated, this, [this](int index) {
        markChanged();
        emit languageChosen(list_->itemText(index));
    });
}

QString MiscSettingsTab::title() const
{
    return text(ui::MiscTab);
}

int MiscSettingsTab::helpText() const
{
    return ui::HelpMiscTab;
}

void MiscSettingsTab::applyLanguage()
{
    group_->setTitle(text(ui::LanguageGroup));
}

// Nothing to read from the settings, because the list and its selection come only through
// setLanguages.
void MiscSettingsTab::load(const DesktopSettings&)
{
}

void MiscSettingsTab::store(DesktopSettings& s) const
{
    s.language = context().texts.currentLanguage();
}

void MiscSettingsTab::setLanguages(const QStringList& names, const QString& current)
{
    Loading loading(*this);
    list_->clear();
    list_->addItems(names);
    // indexOf gives -1 when current is absent, and setCurrentIndex(-1) leaves no entry selected.
    list_->setCurrentIndex(names.indexOf(current));
    // An empty name list disables the whole group, combo box included.
    group_->setEnabled(!names.isEmpty());
}

} // namespace ulvex::desktop
