/*
 * Tests RunSequence, which runs the steps of a backup run one at a time. Arm stores the run flags.
 * Each Step call does one stage and returns the delay before the next call, or nothing once done.
 * The steps are callbacks, so a Recorder logs which ones ran. The file also tests turning
 * command-line switches into run flags and their status text.
 */
#include "backup/run_sequence.h"

#include "common/desktop_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ulvex {
namespace {

using std::chrono::milliseconds;

// Records the steps the sequence calls and the delays it asks for.
struct Recorder {
    std::vector<std::string> calls;
    // What the ftpBusy callback answers; when true, the FTP runs are skipped but the report is
    // still ended.
    bool ftpBusy = false;

    RunSequenceSteps steps()
    {
        RunSequenceSteps s;
        s.startReport = [this] { calls.push_back("startReport"); };
        s.fullDisk = [this] { calls.push_back("fullDisk"); };
        s.incrDisk = [this] { calls.push_back("incrDisk"); };
        s.ftpBusy = [this] { return ftpBusy; };
        s.fullFtp = [this] { calls.push_back("fullFtp"); };
        s.incrFtp = [this] { calls.push_back("incrFtp"); };
        s.endReport = [this] { calls.push_back("endReport"); };
        // Per the cases, finish is called only with closeAfterRun or the shut-down flag; a
        // scheduled run without either just ends.
        s.finish = [this](bool shutDown) { calls.push_back(shutDown ? "shutDown" : "close"); };
        return s;
    }
};

// Steps the sequence to its end like the window's timer; returns the total
// of the delays asked for.
milliseconds runToEnd(RunSequence& sequence)
{
    milliseconds total{0};
    // 100 steps is a bound, so a sequence that never ends fails the test instead of hanging.
    for (int i = 0; i < 100; ++i) {
        const std::optional<milliseconds> delay = sequence.Step();
        if (!delay)
            return total;
        total += *delay;
    }
    ADD_FAILURE() << "the sequence does not end";
    return total;
}

TEST(RunSequence, ArmingIsObservableAndStartsNothing)
{
    Recorder r;
    RunSequence sequence(r.steps());
    EXPECT_EQ(sequence.stage(), RunSequenceStage::Idle);
    EXPECT_FALSE(sequence.Step()) << "not armed: nothing to do";

    // Flag order, as read back below: full disk, incremental disk, full FTP, incremental FTP, shut
    // down.
    ASSERT_TRUE(sequence.Arm({true, false, false, true, true}, false));
    EXPECT_TRUE(sequence.armed());
    // Arming only asks for a 5000 ms wait before the first step; no step callback runs yet.
    EXPECT_EQ(sequence.armDelay(), milliseconds(5000));
    EXPECT_TRUE(sequence.flags().fullDisk);
    EXPECT_TRUE(sequence.flags().incrFtp);
    EXPECT_TRUE(sequence.flags().shutDown);
    EXPECT_TRUE(r.calls.empty());
}

TEST(RunSequence, StepsInOrderOneSecondApart)
{
    struct Case {
        const char* name;
        ScheduleRunFlags flags;
        bool closeAfterRun;
        bool ftpBusy;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"everything, then shutdown", {true, true, true, true, true}, false, false,
         {"startReport", "fullDisk", "incrDisk", "fullFtp", "incrFtp", "endReport", "shutDown"}},
        {"incremental disk from the command line", {false, true, false, false, false}, true, false,
         {"startReport", "incrDisk", "endReport", "close"}},
        {"scheduled FTP run: the program stays", {false, false, true, false, false}, false, false,
         {"startReport", "fullFtp", "endReport"}},
        {"an FTP run already busy: no FTP runs, the report still ends",
         {true, false, true, true, false}, true, true,
         {"startReport", "fullDisk", "endReport", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.ftpBusy = c.ftpBusy;
        RunSequence sequence(r.steps());
        ASSERT_TRUE(sequence.Arm(c.flags, c.closeAfterRun));
        const milliseconds waited = runToEnd(sequence);
        EXPECT_EQ(r.calls, c.calls);
        EXPECT_EQ(sequence.stage(), RunSequenceStage::Done);
        // The total is the same 4000 ms whichever runs are flagged; it is not checked when FTP is
        // busy.
        if (!c.ftpBusy) // a second before each run after the first, and after the report
            EXPECT_EQ(waited, milliseconds(4000));
    }
}

TEST(RunSequence, ArmingWhileRunningIsRefused)
{
    Recorder r;
    RunSequence sequence(r.steps());
    ASSERT_TRUE(sequence.Arm({true, false, false, false, false}, false));
    // One step opens the report; the sequence is then running and refuses a new Arm, which leaves
    // the current run unchanged.
    ASSERT_TRUE(sequence.Step()); // report opened
    EXPECT_TRUE(sequence.running());
    EXPECT_FALSE(sequence.Arm({false, true, false, false, false}, false));
    runToEnd(sequence);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"startReport", "fullDisk", "endReport"}));
    // A finished sequence can be armed again.
    EXPECT_TRUE(sequence.Arm({false, true, false, false, false}, false));
}

TEST(CommandLineRuns, SwitchesAndTheirStatusText)
{
    struct Case {
        std::vector<std::string> args;
        bool silent, closeAfterRun;
        const char* statusText;
    };
    // Switches match without regard to case, and Full and DIRECT also give DF. Each run adds its
    // two-letter code and a space, and shut down adds ' +SD ', so di sd gives 'DI  +SD '. h makes
    // the run silent without a run, SD alone shows its text without a run, and a path, dix or -DI
    // are not switches.
    const Case cases[] = {
        {{}, false, false, ""},
        {{"di", "sd"}, true, true, "DI  +SD "},
        {{"Full"}, true, true, "DF "},
        {{"DIRECT", "inc", "FF", "fi"}, true, true, "DF DI FF FI "},
        {{"df"}, true, true, "DF "},
        {{"SD"}, false, false, " +SD "},
        {{"h"}, true, false, ""},
        {{"/tmp/file", "dix", "-DI"}, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const CommandLineRuns runs = ParseCommandLineRuns(c.args);
        EXPECT_EQ(runs.silent, c.silent);
        EXPECT_EQ(runs.closeAfterRun, c.closeAfterRun);
        // Here anyRun equals closeAfterRun in every case: the program closes after a run only when
        // a run switch was given.
        EXPECT_EQ(runs.anyRun(), c.closeAfterRun);
        EXPECT_EQ(RunFlagsText(runs.flags, RunTextForm::CommandLine), c.statusText);
    }
}

} // namespace
} // namespace ulvex
