#include "backup/update_check.h"

#include "platform/system_info.h"

namespace ulvex {

UpdateSource MakeUpdateSource(const DesktopSettings& settings)
{
    UpdateSource source;
    source.manifestUrl = settings.updateUrl;
    source.internetAccess = settings.internetAccess;
    source.proxyServer = settings.proxyServer;
    source.proxyUserId = settings.proxyUserId;
    source.proxyPassword = settings.proxyPassword;
    return source;
}

std::string InstalledVersion()
{
    return ProgramVersion();
}

int CompareVersions(std::string_view, std::string_view)
{
    return 0;
}

UpdateCheckResult CheckForUpdate(const UpdateSource&, std::string_view installedVersion)
{
    UpdateCheckResult result;
    result.installedVersion = std::string(installedVersion);
    return result;
}

UpdateDownloadResult DownloadUpdate(const UpdateCheckResult&, const UpdateSource&,
                                    const std::string&)
{
    return {};
}

std::string FileSha256(const std::string&)
{
    return {};
}

} // namespace ulvex
