/*
 * Builds the restore list from the catalogue: OrderedVersions sorts records by case-folded path
 * and then time stamp, and FilteredVersions narrows that list by a path substring.
 */
#include "desktop/version_list.h"

#include "backup/version_archive.h"
#include "platform/ascii_case.h"
#include "platform/text_pieces.h"

#include <algorithm>

namespace ulvex::desktop {

Table OrderedVersions(const Table& catalogue)
{
    // Skips the header row, so a catalogue of zero or one rows gives an empty list.
    Table versions(catalogue.size() > 1 ? catalogue.begin() + 1 : catalogue.end(), catalogue.end());
    for (TableRow& record : versions)
        record.resize(kCatalogueColumnCount);
    // The sort is stable, so records equal in path and time keep their catalogue order.
    std::stable_sort(versions.begin(), versions.end(), [](const TableRow& a, const TableRow& b) {
        const std::string pathA = asciiUpperCase(a[ccOriginalName]);
        const std::string pathB = asciiUpperCase(b[ccOriginalName]);
        if (pathA != pathB)
            return pathA < pathB;
        return a[ccDateTime] < b[ccDateTime];
    });
    return versions;
}

Table FilteredVersions(const Table& versions, std::string_view filter)
{
    // A filter of only blanks and tabs shows every record.
    const std::string key = asciiUpperCase(trimView(filter, kBlanksAndTabs));
    if (key.empty())
        return versions;
    Table shown;
    for (const TableRow& record : versions) {
        if (!record.empty() && asciiUpperCase(record[ccOriginalName]).find(key) != std::string::npos)
            shown.push_back(record);
    }
    return shown;
}

} // namespace ulvex::desktop
