/*
 * Restores the files ticked in a selection tree from one archive by hooking a RestoreRun's members
 * into the engine's callbacks and calling Restore once. RunArchiveRestore builds the run, and
 * run() reports the opening lines, picks a selection mode from the ticked count, builds a
 * case-insensitive list of target paths, wires the callbacks, restores, unhooks them and reports
 * the totals. During Restore the engine asks onRestoreFile about each file; it decides by mode and
 * list, asks or tests the existing target and remembers whether it was read-only. onFileRestored
 * then restores that state and counts the file, while onProgress and onNeedDisk watch the continue
 * flag and locate volumes. These callbacks share the list, the mode, the remembered target, the
 * per-file counted flag and the result.
 */
#include "backup/archive_restore_run.h"

#include "platform/replace_test.h"
#include "engine/archive_format.h"
#include "engine/restore_target.h"
#include "platform/ascii_case.h"
#include "platform/file_attributes.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <unordered_map>

namespace ulvex {

// Always and AskEach both let the engine restore every file; AskEach's question is put in
// onRestoreFile instead.
TRestoreMode restoreModeOf(RestoreMethod method)
{
    switch (method) {
    case RestoreMethod::OnlyExisting: return rmExisting;
    case RestoreMethod::OnlyNewerExisting: return rmExistingNewer;
    case RestoreMethod::OnlyNewer: return rmNewer;
    case RestoreMethod::OnlyMissing: return rmNoOverwrite;
    case RestoreMethod::Always:
    case RestoreMethod::AskEach: break;
    }
    return rmAll;
}

// For 10 files: 10 ticked gives All, 5 gives Listed since 5 ≤ 10/2, and 6 gives AllButListed, so
// the list never holds more than half the files; 0 of 0 gives All.
SelectionMode selectionModeFor(int total, int selected)
{
    if (selected == total)
        return SelectionMode::All;
    return selected <= total / 2 ? SelectionMode::Listed : SelectionMode::AllButListed;
}

// With stored paths an empty folder is passed, as run() passes to Restore, so list entries match
// the names the engine hands to onRestoreFile.
std::string restoreTargetOf(const std::string& storedPath, const RestoreDestination& destination)
{
    return restoreTargetPath(storedPath, destination.storedPaths ? std::string() : destination.folder,
                             destination.keepStructure);
}

namespace {

// Keeps the trailing slash so a file name can be appended: "a/b/x" gives "a/b/", a bare name gives
// "./".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Target paths compared without ASCII case; a path listed twice is met twice.
class RestoreList {
public:
    void add(const std::string& path) { ++counts_[asciiLowerCase(path)]; ++size_; }
    bool empty() const { return size_ == 0; }
    // Removes one entry of `path`; false when there is none.
    bool take(const std::string& path)
    {
        const auto it = counts_.find(asciiLowerCase(path));
        if (it == counts_.end())
            return false;
        if (--it->second == 0)
            counts_.erase(it);
        --size_;
        return true;
    }

private:
    std::unordered_map<std::string, int> counts_;
    size_t size_ = 0;
};

// What the read-only state of an existing target was, so that the restored
// file gets it back. Hidden (a dot name) cannot change by a restore.
struct RememberedTarget {
    bool known = false;
    bool readOnly = false;
};

// Any lstat failure or a target that is not a regular file leaves `known` false; read-only means
// only that the owner write bit is clear.
RememberedTarget rememberTarget(const std::string& path)
{
    struct stat st {};
    // Only a regular file itself: a link is never followed to change what
    // it points at.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, (st.st_mode & S_IWUSR) == 0};
}

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool entryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Holds references to the caller's engine, tree, request, texts, hooks and flag, so they must
// outlive run().
class RestoreRun {
public:
    RestoreRun(TBackupFile& engine, const RestoreSelectionTree& tree, const ArchiveRestoreRequest& request,
               const LanguageTexts& texts, const ArchiveRestoreHooks& hooks, const std::atomic<bool>& continueFlag)
        : engine_(engine), tree_(tree), request_(request), texts_(texts), hooks_(hooks), continue_(continueFlag)
    {
    }

    ArchiveRestoreResult run();

private:
    void report(const std::string& line) const { if (hooks_.report) hooks_.report(line); }
    void show(const std::function<void(const std::string&)>& hook, const std::string& text) const
    {
        if (hook)
            hook(text);
    }
    std::string text(int number) const { return texts_.text(number); }
    void buildList();
    void setUpEngine();
    void onRestoreFile(std::string& filename, bool& doRestore);
    bool decideBySelection(const std::string& filename);
    void onFileRestored(int descriptor);
    void onProgress(const std::string& filename, int percent, bool& cont);
    void onNeedDisk(std::uint16_t diskId, bool& cont);
    void onError(int code, const std::string& message);

    TBackupFile& engine_;
    const RestoreSelectionTree& tree_;
    const ArchiveRestoreRequest& request_;
    const LanguageTexts& texts_;
    const ArchiveRestoreHooks& hooks_;
    const std::atomic<bool>& continue_;

    ArchiveRestoreResult result_;
    RestoreList list_;
    SelectionMode mode_ = SelectionMode::All;
    bool finishedEarly_ = false;
    RememberedTarget remembered_;
    bool countedCurrent_ = false;
};

ArchiveRestoreResult RestoreRun::run()
{
    // The method's text is found by its enum position after kFirstRestoreMethodText, so the enum
    // order must match the language texts.
    const int methodIndex = static_cast<int>(request_.method);
    const std::string methodText = text(kFirstRestoreMethodText + methodIndex);
    report(text(94) + " " + request_.titleText);
    report(text(95) + " " + request_.archivePath);
    report(text(96) + " " + methodText);

    result_.total = tree_.fileCount();
    result_.selected = tree_.tickedFileCount();
    // mode_ may later switch from AllButListed to All; result_.mode keeps the mode the run started
    // with.
    mode_ = selectionModeFor(result_.total, result_.selected);
    result_.mode = mode_;
    buildList();

    setUpEngine();
    show(hooks_.currentFile, "-");
    show(hooks_.statusBar, "Restoring... ");
    const std::string destFolder = request_.destination.storedPaths ? std::string() : request_.destination.folder;
    bool restoredAll = false;
    // An exception out of Restore is reported as an archive read error and leaves restoredAll
    // false.
    try {
        restoredAll = engine_.Restore(request_.archivePath, destFolder);
    } catch (const std::exception& e) {
        onError(beCannotReadArchive, e.what());
    }
    // A run that decideBySelection stopped after meeting every listed file still counts as
    // succeeded.
    if (restoredAll || finishedEarly_) {
        result_.succeeded = true;
        result_.outcome = text(97);
        result_.resultLine = text(98) + ", " + std::to_string(result_.restored) + " " + text(99) + ".";
    } else {
        result_.outcome = text(101);
        result_.resultLine = text(102) + " " + text(101);
    }
    // The handlers refer to this run: the engine keeps none of them.
    engine_.OnRestoreFile = nullptr;
    engine_.OnFileRestored = nullptr;
    engine_.OnProgress = nullptr;
    engine_.OnNeedDisk = nullptr;
    engine_.OnError = nullptr;
    show(hooks_.currentFile, "-");
    report(text(104) + " " + std::to_string(result_.total));
    report(text(105) + " " + std::to_string(result_.selected));
    report(text(106) + " " + std::to_string(result_.restored));
    report(text(107) + " " + std::to_string(result_.skipped));
    report(text(108) + " " + std::to_string(result_.failed));
    report(text(109) + " " + result_.outcome);
    report(text(110));
    return result_;
}

// Walks the tree in order and stores the target path of each ticked file for Listed, or each
// unticked file for AllButListed, updating the status bar every 1000 nodes.
void RestoreRun::buildList()
{
    if (mode_ == SelectionMode::All)
        return;
    const bool wantTicked = mode_ == SelectionMode::Listed;
    int index = 0;
    for (RestoreSelectionTree::NodeId node : tree_.treeOrder()) {
        if (++index % 1000 == 0)
            show(hooks_.statusBar, "Finding file... " + std::to_string(index));
        if (!tree_.isFile(node) || (tree_.state(node) == CheckState::Ticked) != wantTicked)
            continue;
        list_.add(restoreTargetOf(tree_.storedPath(node), request_.destination));
    }
}

void RestoreRun::setUpEngine()
{
    engine_.CompressionLevel = clFastest;
    engine_.MaxSize = 0;
    engine_.SaveFileID = true;
    engine_.SetArchiveFlag = true;
    engine_.RestoreMode = restoreModeOf(request_.method);
    engine_.RestoreFullPath = request_.destination.keepStructure;
    engine_.VolumeFolder.clear();
    engine_.OnCounter = nullptr;
    // Each lambda forwards to a member of this run; the engine's own arguments that the members do
    // not need are dropped.
    engine_.OnRestoreFile = [this](TBackupFile&, std::string& filename, DosDateTime, bool& doRestore) {
        onRestoreFile(filename, doRestore);
    };
    engine_.OnFileRestored = [this](TBackupFile&, std::string&, int& descriptor) { onFileRestored(descriptor); };
    engine_.OnProgress = [this](TBackupFile&, const std::string& filename, TPercentage percent, bool& cont) {
        onProgress(filename, percent, cont);
    };
    engine_.OnNeedDisk = [this](TBackupFile&, std::uint16_t diskId, bool& cont) { onNeedDisk(diskId, cont); };
    engine_.OnError = [this](TBackupFile&, int code, const std::string& message) { onError(code, message); };
}

// In Listed mode the file that takes the last entry is still restored; the next file finds the
// list empty and cancels the engine. In AllButListed a listed file is refused, and once the list
// empties the mode turns All so later files skip the lookup.
bool RestoreRun::decideBySelection(const std::string& filename)
{
    switch (mode_) {
    case SelectionMode::Listed:
        if (!list_.empty() && list_.take(filename)) {
            show(hooks_.currentFile, filename);
            return true;
        }
        if (list_.empty()) {
            // Every chosen file was met: nothing further to read.
            finishedEarly_ = true;
            engine_.Cancel();
            show(hooks_.currentFile, "Finished");
        }
        return false;
    case SelectionMode::AllButListed: {
        const bool chosen = !list_.take(filename);
        if (list_.empty())
            mode_ = SelectionMode::All;
        return chosen;
    }
    case SelectionMode::All:
        show(hooks_.currentFile, filename);
        return true;
    }
    return false;
}

// Order per file: decide by selection; if the target exists, remember its read-only state, ask
// when the method is AskEach, then test that it can be replaced. Only then is the engine's own
// answer combined in.
void RestoreRun::onRestoreFile(std::string& filename, bool& doRestore)
{
    show(hooks_.currentFile, "Scanning for files...");
    remembered_ = {};
    countedCurrent_ = false;
    bool decision = decideBySelection(filename);
    if (decision && entryExists(filename)) {
        remembered_ = rememberTarget(filename);
        if (request_.method == RestoreMethod::AskEach) {
            const ReplaceAnswer answer = hooks_.askReplace
                                             ? hooks_.askReplace(text(113) + ": " + filename + "\n" + text(114))
                                             : ReplaceAnswer::No;
            // Only No counts as skipped; Cancel refuses the file and stops the engine without
            // counting it.
            if (answer == ReplaceAnswer::No)
                ++result_.skipped;
            if (answer != ReplaceAnswer::Yes) {
                // Cancel stops the run without emptying the file in question.
                decision = false;
                if (answer == ReplaceAnswer::Cancel)
                    engine_.Cancel();
            }
        }
        if (decision) {
            // A target that fails the replace test is counted as failed and reported, and the file
            // is not restored.
            const ReplaceTestResult test = testReplaceable(filename);
            decision = test.replaceable;
            if (!decision) {
                ++result_.failed;
                report(text(115) + " " + filename);
            }
        }
    }
    // The engine's incoming doRestore already reflects its restore mode, so a file goes ahead only
    // when both agree.
    doRestore = decision && doRestore;
    // Clears read-only before the engine writes, so it can replace the file; onFileRestored sets
    // it back.
    if (doRestore && remembered_.known && remembered_.readOnly)
        setReadOnlyAttribute(filename, false);
    if (doRestore)
        show(hooks_.currentFile, filename);
}

// Puts read-only back by clearing every write bit on the open descriptor, not only the owner's;
// countedCurrent_ was reset in onRestoreFile, so each file counts once however many parts arrive.
void RestoreRun::onFileRestored(int descriptor)
{
    if (remembered_.known && remembered_.readOnly && descriptor >= 0) {
        struct stat st {};
        if (::fstat(descriptor, &st) == 0)
            ::fchmod(descriptor, st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    // A file spread over volumes is handed over once per part.
    if (!countedCurrent_) {
        countedCurrent_ = true;
        ++result_.restored;
    }
}

void RestoreRun::onProgress(const std::string& filename, int percent, bool& cont)
{
    if (!filename.empty()) {
        show(hooks_.currentFile, filename);
        show(hooks_.fileDetail, filename);
    }
    // The window's flag is read on every progress call, so Abort takes effect at the next one.
    cont = continue_.load();
    if (!cont)
        engine_.Cancel();
    if (hooks_.progress)
        hooks_.progress(percent);
}

// The volume number is cut to three digits: 7 gives "007" and 1234 gives "234"; four bytes hold
// the three digits and the closing zero.
void RestoreRun::onNeedDisk(std::uint16_t diskId, bool& cont)
{
    cont = continue_.load();
    if (!cont) {
        engine_.Cancel();
        return;
    }
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(diskId % 1000));
    const std::string fileName = fileNamePart(archive::volumePath(request_.archivePath, digits));
    // Beside the archive first, then where the user found the last one.
    const std::string home = folderOf(request_.archivePath);
    if (fileExists(home + fileName)) {
        engine_.VolumeFolder = home;
        return;
    }
    // The folder set for an earlier volume is kept when it holds this one too.
    if (!engine_.VolumeFolder.empty() && fileExists(engine_.VolumeFolder + fileName))
        return;
    std::string chosen = hooks_.askVolumeFolder ? hooks_.askVolumeFolder(diskId, fileName) : std::string();
    // No folder chosen stops the run through `cont` alone; the engine is not cancelled here.
    if (chosen.empty()) {
        cont = false;
        return;
    }
    // A trailing slash is added so VolumeFolder plus the file name forms a path.
    if (chosen.back() != '/')
        chosen += '/';
    engine_.VolumeFolder = chosen;
}

void RestoreRun::onError(int code, const std::string& message)
{
    // The same line is shown through its hook and written to the report, so a silent run that
    // leaves showError unset still records it.
    const std::string line = text(118) + " " + std::to_string(code) + ": " + message;
    show(hooks_.showError, line);
    report(line);
}

} // namespace

ArchiveRestoreResult RunArchiveRestore(TBackupFile& engine, const RestoreSelectionTree& tree,
                                       const ArchiveRestoreRequest& request, const LanguageTexts& texts,
                                       const ArchiveRestoreHooks& hooks, const std::atomic<bool>& continueFlag)
{
    RestoreRun run(engine, tree, request, texts, hooks, continueFlag);
    return run.run();
}

} // namespace ulvex
