#pragma once

#include "backup/ftp_run_hooks.h"
#include "backup/ftp_slot_connect.h"

#include <optional>

namespace ulvex {

class FtpClient;

// Tries the usable slots from 1 to 5 in order ("To/From:" shows each name
// followed by "...") and stops at the first that connects; its index (0-4)
// is returned with the connection still open. A slot that fails has any
// connection it left closed. Nothing when no slot connects.
std::optional<int> ChooseFtpServer(FtpClient& client, const FtpServerSlots& slots, const FtpRunHooks& hooks = {});

} // namespace ulvex
