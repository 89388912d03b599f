#pragma once

#include "service/service_context.h"

namespace ulvex {

// The service's FTP backup of every active FTP job, full or incremental, with
// its lines in the report. After a run without error the FTP job list with
// the new last-run times is written to "FTP.csv".
void RunFtpBackup(ServiceContext& context, bool full);

} // namespace ulvex
