#pragma once

// Restores the files ticked in a RestoreSelectionTree from one archive with
// the archive engine: the disk restore page runs it, and so can any other
// restore that fills the selection dialog from an archive. Qt-free; the
// caller reaches the user through the hooks.
//
// - The selection mode follows the ticked count: at most half ticked, the
//   run lists the ticked files and stops the engine once it met them all;
//   more than half, it lists the files not ticked; all ticked, no list.
// - Before an existing target is replaced it is moved to a fresh unique
//   name (mkstemp) in its folder and back: a target that cannot be moved is
//   skipped and counted as failed. No other file is touched.
// - A read-only target stays read-only after it was replaced.
// - A missing volume asks for the folder that holds it.

#include "backup/restore_selection_tree.h"
#include "common/language.h"
#include "engine/backup_file.h"

#include <atomic>
#include <functional>
#include <string>

namespace ulvex {

// The six restore methods of the selection dialog, in its order.
enum class RestoreMethod { Always, OnlyExisting, OnlyNewerExisting, OnlyNewer, OnlyMissing, AskEach };
inline constexpr int kRestoreMethodCount = 6;
// Language text of the first method; the others follow in order.
inline constexpr int kFirstRestoreMethodText = 145;

TRestoreMode restoreModeOf(RestoreMethod method);

// Where the chosen files go.
struct RestoreDestination {
    bool storedPaths = true;       // back to the paths stored in the archive
    bool keepStructure = true;     // below `folder`, in the stored folders
    std::string folder;            // the other target folder
};

enum class SelectionMode { Listed = 1, AllButListed = 2, All = 3 };
SelectionMode selectionModeFor(int total, int selected);

// The path the engine restores a stored path to for `destination`.
std::string restoreTargetOf(const std::string& storedPath, const RestoreDestination& destination);

enum class ReplaceAnswer { Yes, No, Cancel };

// The run's ways to the user and the report. Unset hooks do nothing (a
// question unanswered counts as No; a missing volume stops the run).
struct ArchiveRestoreHooks {
    std::function<void(const std::string& line)> report;
    // Every file the engine writes, for the file details of the report.
    std::function<void(const std::string& path)> fileDetail;
    std::function<void(const std::string& text)> currentFile;
    std::function<void(const std::string& text)> statusBar;
    std::function<void(int percent)> progress;
    // An engine error line, shown unless the run is silent (it is reported
    // by the run itself).
    std::function<void(const std::string& line)> showError;
    std::function<ReplaceAnswer(const std::string& question)> askReplace;
    // Volume `volume` (its file name given) is not beside the archive: the
    // folder that holds it, or empty to stop.
    std::function<std::string(int volume, const std::string& fileName)> askVolumeFolder;
};

struct ArchiveRestoreRequest {
    std::string archivePath;
    std::string titleText;                  // what the page showed as the title
    RestoreMethod method = RestoreMethod::Always;
    RestoreDestination destination;
};

struct ArchiveRestoreResult {
    bool succeeded = false;
    SelectionMode mode = SelectionMode::All;
    int total = 0;
    int selected = 0;
    int restored = 0;
    int skipped = 0;   // answered No
    int failed = 0;    // the target could not be replaced
    std::string outcome;       // text 97 or 101
    std::string resultLine;    // shown on the window
};

// Reports the run's opening lines, restores and reports its closing lines.
// `continueFlag` is the window's: Abort clears it.
ArchiveRestoreResult RunArchiveRestore(TBackupFile& engine, const RestoreSelectionTree& tree,
                                       const ArchiveRestoreRequest& request, const LanguageTexts& texts,
                                       const ArchiveRestoreHooks& hooks, const std::atomic<bool>& continueFlag);

} // namespace ulvex
