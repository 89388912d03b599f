#include "desktop/immediate_restore_page.h"

#include "desktop/ui_texts.h"

#include <QVBoxLayout>

namespace ulvex::desktop {

ImmediateRestorePage::ImmediateRestorePage(DesktopContext& context, QWidget* parent) : Page(context, parent)
{
    new QVBoxLayout(this);
}

QString ImmediateRestorePage::title() const
{
    return text(ui::PageImmediateRestore);
}

void ImmediateRestorePage::applyLanguage()
{
}

} // namespace ulvex::desktop
