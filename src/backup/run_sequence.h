#pragma once

// The automatic run sequence of a command-line or scheduled run: armed with
// the five run flags, started by a one-shot timer of five seconds, then full
// disk, incremental disk, full FTP and incremental FTP one second apart, the
// report, and the close or shutdown. The window drives it with a timer: it
// calls Step() and waits the delay Step() returns before the next call. The
// runs themselves are callbacks.

#include "common/schedule_code.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ulvex {

inline constexpr std::chrono::milliseconds kRunSequenceArmDelay{5000};
inline constexpr std::chrono::milliseconds kRunSequenceStepDelay{1000};

// The steps the sequence calls. An empty callback is skipped.
struct RunSequenceSteps {
    std::function<void()> startReport;
    std::function<void()> fullDisk;
    std::function<void()> incrDisk;
    std::function<bool()> ftpBusy; // an FTP run is already going on: no FTP runs now
    std::function<void()> fullFtp;
    std::function<void()> incrFtp;
    std::function<void()> endReport;
    // Called at the end when the program is to close after its runs or a
    // shutdown was asked for; `shutDown` tells which.
    std::function<void(bool shutDown)> finish;
};

enum class RunSequenceStage {
    Idle,        // not armed
    Armed,       // waiting for the one-shot timer
    StartReport,
    FullDisk,
    IncrDisk,
    FullFtp,
    IncrFtp,
    EndReport,
    Finish,
    Done         // ended; Arm starts a new one
};

class RunSequence {
public:
    explicit RunSequence(RunSequenceSteps steps);

    // Remembers the flags and arms the one-shot timer: the window starts a
    // single-shot timer of armDelay() and then calls Step(). A second Arm
    // before the timer fired replaces the flags. Returns false (and changes
    // nothing) while a sequence is running.
    bool Arm(const ScheduleRunFlags& flags, bool closeAfterRun);
    std::chrono::milliseconds armDelay() const { return kRunSequenceArmDelay; }

    // Does the next step. Returns the delay before the next Step(), or
    // nullopt when the sequence has ended (or was not armed).
    std::optional<std::chrono::milliseconds> Step();

    bool armed() const { return stage_ == RunSequenceStage::Armed; }
    bool running() const;
    RunSequenceStage stage() const { return stage_; }
    const ScheduleRunFlags& flags() const { return flags_; }
    bool closeAfterRun() const { return closeAfterRun_; }

private:
    RunSequenceSteps steps_;
    ScheduleRunFlags flags_;
    bool closeAfterRun_ = false;
    RunSequenceStage stage_ = RunSequenceStage::Idle;
};

// The command-line switches: run codes "DF"/"FULL"/"DIRECT", "DI"/"INC",
// "FF", "FI", "SD" and "H", each a whole argument, compared without regard
// to case; other arguments are ignored.
struct CommandLineRuns {
    ScheduleRunFlags flags;
    bool silent = false;        // any switch but "SD"
    bool closeAfterRun = false; // any run switch
    bool anyRun() const { return flags.anyBackup(); }
};
CommandLineRuns ParseCommandLineRuns(std::span<const std::string> arguments);

} // namespace ulvex
