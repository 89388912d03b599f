/*
 * A panel with an overall-progress caption, a 0 to 100 bar, a result line, a red settings-changed
 * notice and an Abort button, all tied to the shared DesktopContext. Abort calls abortRun on the
 * window state. The notice's visibility follows the state's settingsChangedMarker signal. The
 * setters only forward to the widgets, and captions come from applyLanguage.
 */
#include "desktop/progress_panel.h"

#include "common/language.h"
#include "desktop/desktop_context.h"
#include "desktop/ui_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ulvex::desktop {

ProgressPanel::ProgressPanel(DesktopContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    caption_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    result_ = new QLabel(this);
    settingsChanged_ = new QLabel(this);
    settingsChanged_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Set from the current flag, since the connected signal only reports changes made after
    // construction.
    settingsChanged_->setVisible(context_.state.settingsChanged());
    abort_ = new QPushButton(this);
    abort_->setObjectName(QStringLiteral("abortButton"));
    // Stays disabled until a run enables it through setAbortEnabled.
    abort_->setEnabled(false);
    layout->addWidget(caption_, 0, 0);
    layout->addWidget(bar_, 0, 1);
    // Abort spans the bar row and the result row; the notice fills a third row across all three
    // columns.
    layout->addWidget(abort_, 0, 2, 2, 1);
    layout->addWidget(result_, 1, 0, 1, 2);
    layout->addWidget(settingsChanged_, 2, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    // The button only clears the run's flag through the state; the run itself decides when to
    // stop.
    connect(abort_, &QPushButton::clicked, this, [this] { context_.state.abortRun(); });
    connect(&context_.state, &WindowState::settingsChangedMarker, settingsChanged_,
            &QLabel::setVisible);
}

void ProgressPanel::applyLanguage()
{
    caption_->setText(context_.text(ui::OverallProgress));
    abort_->setText(context_.text(ui::Abort));
    abort_->setToolTip(context_.text(ui::AbortHint));
    settingsChanged_->setText(context_.text(lang::SettingsChanged));
}

void ProgressPanel::setProgress(int percent)
{
    bar_->setValue(percent);
}

void ProgressPanel::setResult(const QString& text)
{
    result_->setText(text);
}

void ProgressPanel::setAbortEnabled(bool on)
{
    abort_->setEnabled(on);
}

} // namespace ulvex::desktop
