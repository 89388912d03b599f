#pragma once

// What the window shows of an FTP run, a restore or a connection: the
// details panel, the overall progress, the status bar panes, the report and
// the protocol log. The run's sinks may be called on any thread; each one
// hands its change to the window thread through `post`.

#include "backup/ftp_backup_run.h"
#include "desktop/desktop_context.h"

#include <functional>

namespace ulvex {
class FtpClient;
class FtpProtocolLog;
} // namespace ulvex

namespace ulvex::desktop {

class RunContext;

class FtpRunView {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Changes go to the window through the run's context.
    FtpRunView(DesktopContext& context, const RunContext& run);
    // Changes are made at once (the caller is on the window thread).
    explicit FtpRunView(DesktopContext& context);
    // Changes go to the window through `post`.
    FtpRunView(DesktopContext& context, Post post) : context_(context), post_(std::move(post)) {}

    // The client's state, transfer rate and protocol log (passwords masked)
    // go to the status bar and the log panel; a transfer is aborted once
    // `aborted` turns true.
    void attach(FtpClient& client, FtpProtocolLog& log, std::function<bool()> aborted = {});

    FtpRunDisplay display() const;
    FtpRunReport report() const;

private:
    DesktopContext& context_;
    Post post_;
};

// The language texts for a run on another thread: a copy of the current
// table, each text kept once asked for so references to it stay valid.
FtpRunTextOf RunTexts(const LanguageTexts& texts);

// "hh:nn:ss" of a number of seconds.
QString ElapsedText(long long seconds);

} // namespace ulvex::desktop
