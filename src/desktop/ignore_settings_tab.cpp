/*
 * Implements the settings tab that edits the ignore list of the job lists. The list widget is
 * rebuilt from that list after every change, and an entry's position in the list is its row in the
 * widget. Insert takes its text from the entry field, by button or Return. Delete puts the removed
 * text back into that field.
 */
#include "desktop/ignore_settings_tab.h"

#include "desktop/ui_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ulvex::desktop {

IgnoreSettingsTab::IgnoreSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* grid = new QGridLayout(this);
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    entry_ = new QLineEdit(this);
    insert_ = new QPushButton(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ignoreList"));
    delete_ = new QPushButton(this);
    grid->addWidget(explanation_, 0, 0, 1, 2);
    grid->addWidget(entry_, 1, 0);
    grid->addWidget(insert_, 1, 1);
    grid->addWidget(list_, 2, 0);
    grid->addWidget(delete_, 2, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    // The button and Return both insert the field's current text.
    connect(insert_, &QPushButton::clicked, this, [this] { insertText(entry_->text()); });
    connect(entry_, &QLineEdit::returnPressed, this, [this] { insertText(entry_->text()); });
    connect(delete_, &QPushButton::clicked, this, &IgnoreSettingsTab::deleteSelected);
}

QString IgnoreSettingsTab::title() const
{
    return text(ui::TabIgnore);
}

int IgnoreSettingsTab::helpText() const
{
    return ui::HelpIgnoreTab;
}

void IgnoreSettingsTab::applyLanguage()
{
    explanation_->setText(text(ui::IgnoreExplanation));
    insert_->setText(text(ui::IgnoreInsert));
    delete_->setText(text(ui::IgnoreDelete));
}

void IgnoreSettingsTab::showList()
{
    // The widget is cleared and refilled in list order, so row i always shows entry i of the
    // ignore list.
    list_->clear();
    for (const std::string& entry : context().lists.ignoreList)
        list_->addItem(toQ(entry));
}

void IgnoreSettingsTab::insertText(const QString& value)
{
    // A negative result means nothing was inserted. The widget, the entry text and the changed
    // flag are then left alone.
    const int at = IgnoreListInsert(context().lists.ignoreList, fromQ(value));
    if (at < 0)
        return;
    showList();
    // The returned index is valid as a row because showList has just rebuilt the widget in list
    // order.
    list_->setCurrentRow(at);
    entry_->clear();
    markChanged();
}

void IgnoreSettingsTab::deleteSelected()
{
    // currentRow is -1 when no row is current, and nothing is deleted then.
    const int row = list_->currentRow();
    if (row < 0)
        return;
    const std::string removed =
        IgnoreListDelete(context().lists.ignoreList, static_cast<std::size_t>(row));
    showList();
    // The removed text goes back into the entry field, so it can be corrected and inserted again.
    entry_->setText(toQ(removed));
    markChanged();
}

} // namespace ulvex::desktop
