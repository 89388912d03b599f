#pragma once

// The desktop program's command line as Qt hands it over: the run switches
// (see ParseCommandLineRuns) and the status-bar text of the chosen runs.

#include "backup/run_sequence.h"

#include <QString>
#include <QStringList>

namespace ulvex::desktop {

// `arguments` without the program name.
CommandLineRuns ParseArguments(const QStringList& arguments);

// The third status-bar pane for the runs of the command line: "DF DI FF FI "
// as chosen, then " +SD " when the shutdown is chosen.
QString CommandLineStatusText(const CommandLineRuns& runs);

} // namespace ulvex::desktop
