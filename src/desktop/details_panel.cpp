/*
 * Builds a form of caption and value labels, one pair per Detail, and indexes both arrays by the
 * Detail's number. The captions stay empty until applyLanguage fills them from the language table.
 */
#include "desktop/details_panel.h"

#include "desktop/desktop_context.h"
#include "desktop/ui_texts.h"

#include <QFormLayout>
#include <QLabel>

namespace ulvex::desktop {

namespace {
// The order must follow the Detail enum, since the caption for detail i is kCaptionTexts[i].
constexpr std::array<int, kDetailCount> kCaptionTexts = {
    ui::DetailAction,    ui::DetailToFrom,     ui::DetailJobsDone, ui::DetailCurrentBackup,
    ui::DetailStatus,    ui::DetailCurrentFile, ui::DetailTotalFiles, ui::DetailTotalBytes,
    ui::DetailTime,      ui::DetailMode,       ui::DetailResult,
};
} // namespace

DetailsPanel::DetailsPanel(DesktopContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    for (int i = 0; i < kDetailCount; ++i) {
        captions_[i] = new QLabel(this);
        values_[i] = new QLabel(QStringLiteral("-"), this);
        values_[i]->setWordWrap(true);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addRow(captions_[i], values_[i]);
    }
    setMinimumWidth(220);
}

void DetailsPanel::applyLanguage()
{
    for (int i = 0; i < kDetailCount; ++i)
        captions_[i]->setText(context_.text(kCaptionTexts[i]));
}

void DetailsPanel::set(Detail detail, const QString& value)
{
    // An empty value shows "-", so it looks the same as a value that was never set, and value()
    // then returns "-" too.
    values_[static_cast<int>(detail)]->setText(value.isEmpty() ? QStringLiteral("-") : value);
}

QString DetailsPanel::value(Detail detail) const
{
    return values_[static_cast<int>(detail)]->text();
}

void DetailsPanel::clear()
{
    for (QLabel* value : values_)
        value->setText(QStringLiteral("-"));
}

} // namespace ulvex::desktop
