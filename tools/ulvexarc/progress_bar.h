#pragma once

#include <string>

namespace ulvex::tool {

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and only when what it shows changes.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(int percent, const std::string& name);
    // Clears the line so that messages start at its beginning.
    void clear();

private:
    bool enabled_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::string lastName_;
};

} // namespace ulvex::tool
