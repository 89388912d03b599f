/*
 * Draws a bar, a percentage and a file name on one standard-error line, rewriting it in place
 * after a carriage return. clear blanks that line before other output, and the destructor clears
 * it too.
 */
#include "ulvexarc/progress_bar.h"

#include "ulvexarc/printable_text.h"

#include <cstdio>
#include <unistd.h>

namespace ulvex::tool {

namespace {

constexpr int BarWidth = 30;
constexpr size_t NameWidth = 40;

} // namespace

ProgressBar::ProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::show(int percent, const std::string& name)
{
    if (!enabled_ || (percent == lastPercent_ && name == lastName_))
        return;
    lastPercent_ = percent;
    lastName_ = name;
    std::string shown = printableText(name);
    if (shown.size() > NameWidth)
        shown = "..." + shown.substr(shown.size() - (NameWidth - 3));
    // For example, 50 percent gives 50*30/100 = 15 '#' followed by 15 spaces.
    const int filled = percent * BarWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %-*s", filled, "##############################", BarWidth - filled, "",
                 percent, static_cast<int>(NameWidth), shown.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_)
        return;
    // Blanks the widest line show can print: bar with brackets 32, the percent part 6 and the name
    // 40, so 30+8+40 = 78.
    std::fprintf(stderr, "\r%*s\r", BarWidth + 8 + static_cast<int>(NameWidth), "");
    std::fflush(stderr);
    drawn_ = false;
    // Reset so that the next show draws even when percent and name repeat.
    lastPercent_ = -1;
}

} // namespace ulvex::tool
