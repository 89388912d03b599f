#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

namespace ulvex {

// What an FTP run lends the shared FTP steps: its way of waiting (a desktop
// program keeps its window alive meanwhile), its report lines, its abort
// request and its display. Every member is optional.
struct FtpRunHooks {
    std::function<void(int milliseconds)> wait;
    std::function<void(std::string_view line)> debugLine;      // written in debug mode only
    std::function<void(std::string_view line)> importantLine;  // always written
    std::function<bool()> abortRequested;
    std::function<void(std::string_view text)> showStatus;       // "Status:"
    std::function<void(std::string_view text)> showTarget;       // "To/From:"
    std::function<void(std::string_view text)> showCurrentFile;  // "Current file:"

    void pause(int milliseconds) const
    {
        if (wait)
            wait(milliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void debug(std::string_view line) const
    {
        if (debugLine)
            debugLine(line);
    }
    void important(std::string_view line) const
    {
        if (importantLine)
            importantLine(line);
    }
    bool aborted() const { return abortRequested && abortRequested(); }
    void status(std::string_view text) const
    {
        if (showStatus)
            showStatus(text);
    }
    void target(std::string_view text) const
    {
        if (showTarget)
            showTarget(text);
    }
    void currentFile(std::string_view text) const
    {
        if (showCurrentFile)
            showCurrentFile(text);
    }
};

// The pause the FTP steps take between commands.
inline constexpr int kFtpCommandPauseMs = 100;

// How long the client waits for a server's answer (and for a connection)
// before the operation fails.
inline constexpr long kFtpReadTimeoutMs = 10000;

} // namespace ulvex
