#pragma once

// The small free functions both programs share, in one include.

#include "common/delete_files.h"     // DeleteFilesInFolder
#include "common/safe_name.h"        // SafeName
#include "common/text_scrambling.h"  // Crc16Text, ScrambleText, UnscrambleText
#include "common/wait_for_folder.h"  // WaitForFolder
#include "platform/process.h"        // RunAndWait, WaitWithMessages
#include "platform/shutdown.h"       // ShutdownWindows
#include "platform/system_info.h"    // ComputerName, UserName, ProgramVersion
