/*
 * Turns each ENTRY argument into the string the engine scans, or into a reason it names nothing.
 * resolve splits off a subfolder mark, makes the path absolute, then tries an existing file, an
 * existing folder, and last a mask in an existing folder.
 */
#include "ulvexarc/create_entries.h"

#include "engine/subfolder_mark.h"
#include "platform/file_attributes.h"

namespace ulvex::tool {

namespace {

bool hasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

CreateEntry resolve(const std::string& given)
{
    CreateEntry result{given, {}, {}};
    std::string mask;
    const bool subfolders = splitSubfolderMark(given, mask);
    // A lone "/s" typed as its own argument is caught here, unless a folder named /s exists.
    if (trimmed(given) == "/s" && !folderExists("/s")) {
        result.problem = "\"/s\" is an argument of its own; give it with its folder mask as one "
                         "argument, as in \"DIR/*.* /s\"";
        return result;
    }
    if (trimmed(mask).empty()) {
        result.problem = "an empty ENTRY names nothing";
        return result;
    }
    const std::string path = expandFileName(mask);
    if (!subfolders && fileExists(path)) {
        result.entry = path;
        return result;
    }
    if (folderExists(path)) {
        const std::string folder = withoutTrailingSlashes(path);
        result.entry = (folder == "/" ? "" : folder) + "/*.* /s";
        return result;
    }
    const auto slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    if (!folderExists(folder)) {
        result.problem = "no such folder " + withoutTrailingSlashes(folder);
        return result;
    }
    // Without a wildcard or /s, a name that is not an existing file or folder names nothing.
    if (!subfolders && !hasWildcard(name)) {
        result.problem = "no such file or folder";
        return result;
    }
    result.entry = subfolders ? path + " /s" : path;
    return result;
}

} // namespace

std::vector<CreateEntry> resolveCreateEntries(const std::vector<std::string>& given)
{
    std::vector<CreateEntry> entries;
    for (const std::string& g : given)
        entries.push_back(resolve(g));
    return entries;
}

} // namespace ulvex::tool
