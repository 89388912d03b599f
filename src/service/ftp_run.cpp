#include "service/ftp_run.h"

namespace ulvex {

void RunFtpBackup(ServiceContext& context, bool /*full*/)
{
    context.report->WriteLog(true, "Error: FTP backups are not available in this build");
    context.report->SetErrorFlag(kFtpRunError);
}

} // namespace ulvex
