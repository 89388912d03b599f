/*
 * Drives the run sequence as a state machine. Arm stores the flags and sets Armed; each Step then
 * does the work of the current stage, moves to the next stage and returns how long the window
 * should wait. Stages go in a fixed order from StartReport to Finish, and a cleared flag skips its
 * run but keeps its delay. The parser for command-line switches that fills the same flags is here
 * as well.
 */
#include "backup/run_sequence.h"

#include "platform/ascii_case.h"

namespace ulvex {

namespace {

void call(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

RunSequence::RunSequence(RunSequenceSteps steps) : steps_(std::move(steps)) {}

bool RunSequence::running() const
{
    // Armed does not count as running, so a second Arm before the first Step replaces the flags.
    return stage_ != RunSequenceStage::Idle && stage_ != RunSequenceStage::Armed &&
           stage_ != RunSequenceStage::Done;
}

bool RunSequence::Arm(const ScheduleRunFlags& flags, bool closeAfterRun)
{
    if (running())
        return false;
    flags_ = flags;
    closeAfterRun_ = closeAfterRun;
    stage_ = RunSequenceStage::Armed;
    return true;
}

std::optional<std::chrono::milliseconds> RunSequence::Step()
{
    constexpr std::chrono::milliseconds now{0};
    // A zero delay asks for the next Step at once; kRunSequenceStepDelay spaces the runs one
    // second apart.
    switch (stage_) {
    case RunSequenceStage::Idle:
    case RunSequenceStage::Done:
        return std::nullopt;
    case RunSequenceStage::Armed:
        stage_ = RunSequenceStage::StartReport;
        call(steps_.startReport);
        stage_ = RunSequenceStage::FullDisk;
        return now;
    case RunSequenceStage::FullDisk:
        if (flags_.fullDisk)
            call(steps_.fullDisk);
        stage_ = RunSequenceStage::IncrDisk;
        return kRunSequenceStepDelay;
    case RunSequenceStage::IncrDisk:
        if (flags_.incrDisk)
            call(steps_.incrDisk);
        stage_ = RunSequenceStage::FullFtp;
        return kRunSequenceStepDelay;
    case RunSequenceStage::FullFtp:
        // An FTP run already going on: no FTP runs in this sequence.
        if ((flags_.fullFtp || flags_.incrFtp) && steps_.ftpBusy && steps_.ftpBusy()) {
            stage_ = RunSequenceStage::EndReport;
            return now;
        }
        if (flags_.fullFtp)
            call(steps_.fullFtp);
        stage_ = RunSequenceStage::IncrFtp;
        return kRunSequenceStepDelay;
    case RunSequenceStage::IncrFtp:
        // ftpBusy is asked again, so an FTP run that began since the previous step also holds back
        // the incremental FTP run.
        if (flags_.incrFtp && !(steps_.ftpBusy && steps_.ftpBusy()))
            call(steps_.incrFtp);
        stage_ = RunSequenceStage::EndReport;
        return now;
    case RunSequenceStage::EndReport:
        call(steps_.endReport);
        stage_ = RunSequenceStage::Finish;
        return kRunSequenceStepDelay;
    case RunSequenceStage::Finish:
        stage_ = RunSequenceStage::Done;
        // Done is set before finish runs, so running() already reports false inside the callback.
        if ((closeAfterRun_ || flags_.shutDown) && steps_.finish)
            steps_.finish(flags_.shutDown);
        return std::nullopt;
    // StartReport lasts only during the startReport call in the Armed case, so a Step that finds
    // it just ends the sequence.
    case RunSequenceStage::StartReport:
        break;
    }
    stage_ = RunSequenceStage::Done;
    return std::nullopt;
}

CommandLineRuns ParseCommandLineRuns(std::span<const std::string> arguments)
{
    CommandLineRuns runs;
    for (const std::string& argument : arguments) {
        const std::string s = asciiUpperCase(argument);
        bool run = true;
        if (s == "DF" || s == "FULL" || s == "DIRECT")
            runs.flags.fullDisk = true;
        else if (s == "DI" || s == "INC")
            runs.flags.incrDisk = true;
        else if (s == "FF")
            runs.flags.fullFtp = true;
        else if (s == "FI")
            runs.flags.incrFtp = true;
        else if (s == "SD") {
            runs.flags.shutDown = true;
            continue;
        } else if (s == "H")
            run = false;
        else
            continue;
        // Every switch that reaches this point sets silent. "H" sets silent without closeAfterRun,
        // while "SD" skips both by continuing early.
        runs.silent = true;
        if (run)
            runs.closeAfterRun = true;
    }
    return runs;
}

} // namespace ulvex
