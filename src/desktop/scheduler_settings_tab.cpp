/*
 * Shows the shared schedule list in a grid through a TableModel, with buttons to add a line and to
 * delete the selected one. Every edit reported by the model recomputes each line's code from the
 * localised day names and marks the settings changed. The day names also feed the day combo column
 * and are refreshed on each language change. The code column is kept hidden throughout.
 */
#include "desktop/scheduler_settings_tab.h"

#include "common/schedule_code.h"
#include "desktop/job_grid.h"
#include "desktop/table_model.h"
#include "desktop/ui_texts.h"

#include <QGridLayout>
#include <QPushButton>

namespace ulvex::desktop {

namespace {

std::vector<ColumnKind> ScheduleColumnKinds()
{
    // Every column starts as a checkbox; only day, time, busy and code get other kinds.
    std::vector<ColumnKind> kinds(scColumnCount, ColumnKind::CheckBox);
    kinds[scDay] = ColumnKind::DayCombo;
    kinds[scTime] = ColumnKind::Time;
    kinds[scBusy] = ColumnKind::ReadOnly;
    kinds[scCode] = ColumnKind::ReadOnly;
    return kinds;
}

} // namespace

SchedulerSettingsTab::SchedulerSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    model_ = new TableModel(context.lists.schedule, ScheduleColumnKinds(), scActive, this);
    grid_ = new JobGrid(model_, QString::fromLatin1(grid::Schedule), this);
    grid_->setObjectName(QStringLiteral("scheduleGrid"));
    // Hidden again after each reload in applyLanguage and load, so the code column stays out of
    // view whatever the reload does to the header.
    grid_->setColumnHidden(scCode, true);
    add_ = new QPushButton(this);
    delete_ = new QPushButton(this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(grid_, 0, 0, 3, 1);
    layout->addWidget(add_, 0, 1);
    layout->addWidget(delete_, 1, 1);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);
    connect(add_, &QPushButton::clicked, this, &SchedulerSettingsTab::addLine);
    connect(delete_, &QPushButton::clicked, this, &SchedulerSettingsTab::deleteSelectedLine);
    connect(model_, &TableModel::edited, this, [this] {
        calcSchedule();
        markChanged();
    });
}

QString SchedulerSettingsTab::title() const
{
    return text(ui::TabScheduler);
}

int SchedulerSettingsTab::helpText() const
{
    return ui::HelpSchedulerTab;
}

void SchedulerSettingsTab::applyLanguage()
{
    QStringList days;
    // Builds eight names, Monday to Sunday followed by "every day", and relies on the day ids
    // being consecutive.
    for (int n = lang::Monday; n <= lang::Sunday; ++n)
        days.append(text(n));
    days.append(text(lang::EveryDay));
    model_->setDayNames(days);
    model_->reload();
    grid_->setColumnHidden(scCode, true);
    add_->setText(text(ui::AddLine));
    delete_->setText(text(ui::DeleteLine));
}

void SchedulerSettingsTab::load(const DesktopSettings&)
{
    model_->reload();
    grid_->setColumnHidden(scCode, true);
}

void SchedulerSettingsTab::calcSchedule()
{
    ScheduleDayNames names;
    // Indices 0 to 6 hold Monday to Sunday and index 7 holds "every day", the same order as the
    // combo names in applyLanguage.
    for (int i = 0; i < 7; ++i)
        names[static_cast<std::size_t>(i)] = context().texts.text(lang::Monday + i);
    names[7] = context().texts.text(lang::EveryDay);
    CalcSchedule(context().lists.schedule, names);
    // With zero rows, index(-1, ...) would be invalid, so the refresh is skipped.
    if (model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, 0),
                                 model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
}

void SchedulerSettingsTab::addLine()
{
    Table line;
    // AddScheduleLine fills a scratch table; only its last line goes into the model.
    AddScheduleLine(line);
    model_->appendRow(line.back());
}

void SchedulerSettingsTab::deleteSelectedLine()
{
    model_->removeTableRecord(grid_->selectedRecord());
}

} // namespace ulvex::desktop
