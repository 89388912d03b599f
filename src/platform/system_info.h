#pragma once

// Facts about the running program and the machine it runs on.

#include <string>

namespace ulvex {

// The machine's network name (gethostname); empty when it cannot be read.
std::string ComputerName();

// The name of the account the program runs as; the numeric user id when the
// account has no name.
std::string UserName();

// The program's version as four numbers joined by ".", such as 1.7.3.0.
std::string ProgramVersion();

} // namespace ulvex
