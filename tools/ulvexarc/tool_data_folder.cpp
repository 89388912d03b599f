/*
 * Returns the platform data folder after creating it, or empty when no path is known or creation
 * fails.
 */
#include "ulvexarc/tool_data_folder.h"

#include "platform/data_folder.h"
#include "platform/file_attributes.h"

namespace ulvex::tool {

std::string resolveDataFolder()
{
    const std::string folder = dataFolderPath();
    if (folder.empty())
        return {};
    return createFolders(folder) ? folder : std::string();
}

} // namespace ulvex::tool
