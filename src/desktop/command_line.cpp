/*
 * Bridges Qt's argument list to the shared parser: each argument is converted with fromQ and
 * handed to ParseCommandLineRuns, and the status text is RunFlagsText in its command-line form.
 */
#include "desktop/command_line.h"

#include "common/desktop_scheduler.h"
#include "desktop/qt_text.h"

#include <string>
#include <vector>

namespace ulvex::desktop {

CommandLineRuns ParseArguments(const QStringList& arguments)
{
    std::vector<std::string> plain;
    plain.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& a : arguments)
        plain.push_back(fromQ(a));
    return ParseCommandLineRuns(plain);
}

QString CommandLineStatusText(const CommandLineRuns& runs)
{
    return toQ(RunFlagsText(runs.flags, RunTextForm::CommandLine));
}

} // namespace ulvex::desktop
