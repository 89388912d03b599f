#pragma once

// Copies a file over another, the copy taking over the source's attributes,
// and optionally removes the source: the move of a legacy file.

#include <string>

namespace ulvex {

// Failure bits of CopyKeepAttributes (1 is never set).
inline constexpr int kCopyTargetReadOnlyNotCleared = 2;
inline constexpr int kCopyFailed = 4;
inline constexpr int kCopyFolderNotCreated = 8;
inline constexpr int kCopyAttributesNotSet = 16;
inline constexpr int kCopySourceReadOnlyNotCleared = 32;
inline constexpr int kCopySourceNotRemoved = 64;

// Copies `source` over `target` (creating the target's folder), gives the
// target the source's permission bits and modification time, clears the
// source's read-only state and, when `removeSource` is set, deletes the
// source. A missing source gives 0 and changes nothing. A failed copy
// leaves the old target untouched and the source in place; a source and
// target that are the same file are left alone. Returns the failure bits,
// 0 when all went well. Never throws.
int CopyKeepAttributes(bool removeSource, const std::string& source, const std::string& target);

} // namespace ulvex
