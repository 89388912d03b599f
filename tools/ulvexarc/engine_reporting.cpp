/*
 * Wires a TBackupFile's progress, error and counter callbacks to a ProgressBar on standard error
 * and to a stored error text, and turns the shared interrupt flag into a stop of the run. After
 * the run, finish clears the bar, prints the engine's skipped lines and, when the run failed, the
 * stored error with the engine's detail, and returns the exit status.
 */
#include "ulvexarc/engine_reporting.h"

#include "platform/file_attributes.h"
#include "ulvexarc/printable_text.h"

#include <cstdio>

namespace ulvex::tool {

EngineReporting::EngineReporting(TBackupFile& engine, const std::atomic<bool>& interrupted)
    : interrupted_(interrupted)
{
    // Each progress event redraws the bar and then checks the flag; clearing cont on interrupt
    // tells the engine not to go on.
    engine.OnProgress = [this](TBackupFile&, const std::string& name, TPercentage percent, bool& cont) {
        bar_.show(percent, fileNamePart(name));
        if (interrupted_.load())
            cont = false;
    };
    // Only the latest error text is kept; each later error replaces it.
    engine.OnError = [this](TBackupFile&, int, const std::string& text) { errorText_ = text; };
    // The scan raises only counter events: an interrupt stops it there.
    engine.OnCounter = [this](TBackupFile& e, int, int, const std::string&) {
        if (interrupted_.load())
            e.Cancel();
    };
}

void EngineReporting::printError(const std::string& message)
{
    bar_.clear();
    std::fprintf(stderr, "ulvexarc: %s\n", printableText(message).c_str());
}

void EngineReporting::printSkipped(const TBackupFile& engine, const std::string& prefix)
{
    for (const std::string& line : engine.SkippedList)
        printError(prefix + line);
}

void EngineReporting::printRunError(const TBackupFile& engine)
{
    // No error event arrived, so the run ended through an interrupt or another stop.
    if (errorText_.empty()) {
        printError(interrupted_.load() ? "interrupted" : "stopped");
        return;
    }
    std::string message = errorText_;
    if (!engine.ErrorDetail().empty())
        message += " (" + engine.ErrorDetail() + ")";
    printError(message);
}

int EngineReporting::finish(const TBackupFile& engine, bool ok)
{
    bar_.clear();
    printSkipped(engine, "skipped: ");
    if (ok)
        return 0;
    printRunError(engine);
    return 1;
}

} // namespace ulvex::tool
