/*
 * Turns a set of requested change kinds into inotify event bits; kinds served by the same events
 * share bits, so size and last-write both give IN_MODIFY | IN_CLOSE_WRITE, and an empty set gives
 * 0.
 */
#include "dirmon/watch_filter.h"

#include <sys/inotify.h>

namespace ulvex {

std::uint32_t inotifyMaskFor(TWatchFilters filters)
{
    std::uint32_t mask = 0;
    if (filters.contains(nfFILE_NAME) || filters.contains(nfDIR_NAME))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filters.contains(nfSIZE) || filters.contains(nfLAST_WRITE))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filters.contains(nfATTRIBUTES) || filters.contains(nfSECURITY) || filters.contains(nfCREATION))
        mask |= IN_ATTRIB;
    if (filters.contains(nfLAST_ACCESS))
        mask |= IN_ACCESS;
    return mask;
}

} // namespace ulvex
