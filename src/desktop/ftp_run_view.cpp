/*
 * Turns the callbacks of an FTP run into changes in the window. Every sink built by attach,
 * display and report captures a pointer to the context and the post function, but not the view.
 * Each sink makes its QString or string at once and hands only the change to post. The constructor
 * decides what post does: forward to a RunContext, run the change at once, or call a given
 * function. RunTexts and ElapsedText are helpers for runs on other threads and for the time
 * detail.
 */
#include "desktop/ftp_run_view.h"

#include "backup/desktop_report.h"
#include "desktop/details_panel.h"
#include "desktop/progress_panel.h"
#include "desktop/run_worker.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include <map>
#include <memory>
#include <string>

namespace ulvex::desktop {

// Hours do not wrap at 24 and grow past two digits when needed. For example, 3725 seconds gives
// 01:02:05 (3725/3600 = 1, 62 % 60 = 2, 3725 % 60 = 5), and 90000 gives 25:00:00.
QString ElapsedText(long long seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The copied table and the map are shared by every copy of the returned function. std::map nodes
// do not move when others are added, so a returned reference stays valid as long as any copy of
// the function lives.
FtpRunTextOf RunTexts(const LanguageTexts& texts)
{
    auto table = std::make_shared<LanguageTexts>(texts);
    auto kept = std::make_shared<std::map<int, std::string>>();
    return [table, kept](int number) -> const std::string& {
        // try_emplace adds an empty string only on the first request for a number. Only then is
        // the text fetched, so later calls return the same stored string.
        auto [at, added] = kept->try_emplace(number);
        if (added)
            at->second = table->text(number);
        return at->second;
    };
}

// The lambda holds run by reference, so the RunContext must outlive this view and every sink made
// from it.
FtpRunView::FtpRunView(DesktopContext& context, const RunContext& run)
    : context_(context), post_([&run](std::function<void()> f) { run.post(std::move(f)); })
{
}

// Each change runs on the calling thread before the sink returns.
FtpRunView::FtpRunView(DesktopContext& context)
    : context_(context), post_([](std::function<void()> f) { f(); })
{
}

void FtpRunView::attach(FtpClient& client, FtpProtocolLog& log, std::function<bool()> aborted)
{
    // Copies of the context pointer and of post are captured instead of this. The sinks therefore
    // keep working after the view itself is gone, as long as the context lives.
    DesktopContext* c = &context_;
    Post post = post_;
    log.setSink([c, post](FtpLogDirection direction, std::string_view line) {
        // Sent lines get "->> " and received lines get "<<-". The text is copied out of the
        // string_view before posting, because the view is only valid during the call.
        const QString shown = (direction == FtpLogDirection::Sent ? QStringLiteral("->> ") : QStringLiteral("<<-")) +
                              toQ(std::string(line));
        post([c, shown] { c->window->ftpProtocolLine(shown); });
    });
    client.setProtocolLog(&log);
    // The sinks of display() are handed over here, so the client's state and rate reach the status
    // bar through the same post.
    WatchFtpTransfers(client, display(), std::move(aborted));
}

FtpRunDisplay FtpRunView::display() const
{
    DesktopContext* c = &context_;
    Post post = post_;
    // Makes one sink per details field. which is captured by value, so each sink keeps writing its
    // own field.
    auto detail = [c, post](Detail which) {
        return [c, post, which](std::string_view text) {
            const QString shown = toQ(std::string(text));
            post([c, which, shown] { c->window->detailsPanel().set(which, shown); });
        };
    };
    FtpRunDisplay d;
    d.status = detail(Detail::Status);
    d.target = detail(Detail::ToFrom);
    d.currentBackup = detail(Detail::CurrentBackup);
    d.result = detail(Detail::Result);
    // Only the path is shown; the int argument is ignored.
    d.currentFile = [c, post](std::string_view path, int) {
        const QString shown = toQ(std::string(path));
        post([c, shown] { c->window->detailsPanel().set(Detail::CurrentFile, shown); });
    };
    d.jobsDone = [c, post](int begun, int active) {
        post([c, begun, active] {
            // Shown as begun/active; for example, 3 jobs begun of 5 active gives "3/5".
            c->window->detailsPanel().set(Detail::JobsDone, QStringLiteral("%1/%2").arg(begun).arg(active));
        });
    };
    d.totals = [c, post](std::int64_t files, std::int64_t bytes) {
        post([c, files, bytes] {
            c->window->detailsPanel().set(Detail::TotalFiles, QString::number(files));
            // Zero bytes reads "0 kB". Any other count is shown as the plain byte number, not
            // converted to kB.
            c->window->detailsPanel().set(Detail::TotalBytes,
                                          bytes == 0 ? QStringLiteral("0 kB") : QString::number(bytes));
        });
    };
    d.overall = [c, post](int step, int steps) {
        // The percentage rounds down, and zero steps shows 0 instead of dividing. For example,
        // step 2 of 3 gives 200 / 3 = 66.
        post([c, step, steps] { c->window->progressPanel().setProgress(steps > 0 ? step * 100 / steps : 0); });
    };
    d.elapsed = [c, post](long long seconds) {
        post([c, seconds] { c->window->detailsPanel().set(Detail::Time, ElapsedText(seconds)); });
    };
    // A client status goes to both the middle status pane and the protocol log. A transfer rate
    // goes only to the pane.
    d.clientStatus = [c, post](std::string_view text) {
        const QString shown = toQ(std::string(text));
        post([c, shown] {
            c->window->setStatusText(StatusPane::Middle, shown);
            c->window->ftpProtocolLine(shown);
        });
    };
    d.transferRate = [c, post](std::string_view text) {
        const QString shown = toQ(std::string(text));
        post([c, shown] { c->window->setStatusText(StatusPane::Middle, shown); });
    };
    return d;
}

// Lines and file details are added only while the window has a report open; with no report, they
// are dropped.
FtpRunReport FtpRunView::report() const
{
    DesktopContext* c = &context_;
    Post post = post_;
    FtpRunReport r;
    r.line = [c, post](std::string line) {
        post([c, line = std::move(line)] {
            if (DesktopReport* report = c->window->report())
                report->Add(line);
        });
    };
    r.fileDetail = [c, post](std::string_view path) {
        post([c, path = std::string(path)] {
            if (DesktopReport* report = c->window->report())
                report->AddFileDetail(path);
        });
    };
    return r;
}

} // namespace ulvex::desktop
