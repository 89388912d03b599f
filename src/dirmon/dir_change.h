#pragma once

#include <string>
#include <vector>

namespace ulvex {

// What happened to a file or folder; the numbers are the action codes of a
// change record.
enum class TDirAction {
    Created = 1,
    Deleted = 2,
    Modified = 3,
    RenamedOld = 4,
    RenamedNew = 5,
};

// One change record. Names are relative to the watched folder, with "/"
// between folder parts ("sub/a.txt").
struct TDirChange {
    TDirAction action;
    std::string name;
};

// The records handed to the owner thread in one go. A rename is always two
// consecutive records, RenamedOld then RenamedNew.
using TDirChangeBatch = std::vector<TDirChange>;

} // namespace ulvex
