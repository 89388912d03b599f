#pragma once

#include <functional>
#include <string>

namespace ulvex {

// Number of times WaitForFolder looks for the folder, and the pause after
// each look that did not find it.
inline constexpr int kFolderWaits = 5;
inline constexpr int kFolderWaitMs = 500;

// Gives a folder (a network or removable one) time to become available:
// up to five times, stops when the folder exists, otherwise sleeps 500 ms.
// Returns the number of pauses taken (0 to 5).
int WaitForFolder(const std::string& path);

// The same with the pause supplied by the caller.
int WaitForFolder(const std::string& path, const std::function<void()>& pause);

} // namespace ulvex
