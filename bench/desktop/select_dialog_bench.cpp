// Writes an archive of many small files (default 100,000 in 100 x 10
// folders), then times what Start does before the user sees the selection
// dialog: ReadArchiveInfo, adding every stored path to the tree, ticking all
// and showing the dialog with every folder open. The target is under 2 s.
//
//   select_dialog_bench [files]
#include "desktop/desktop_context.h"
#include "desktop/select_files_dialog.h"
#include "engine/backup_file.h"

#include "support/temp_dir.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the seconds elapsed on the steady clock since `start`, as a fraction, so the figures
// printed below keep millisecond detail.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes `count` files of a few bytes, each holding its own index as text, in folders of 100 files
// each, ten folders per top folder; a file that cannot be opened is left out without a message.
void writeFiles(const std::string& root, int count)
{
    for (int i = 0; i < count; ++i) {
        // The top folder changes every 1000 files and the inner folder every 100, so i = 12345
        // goes to d12/e3/file12345.txt.
        const std::string folder = root + "d" + std::to_string(i / 1000) + "/e" + std::to_string(i / 100 % 10) + "/";
        // The 100 files of one folder are consecutive indices starting at a multiple of 100, so
        // the folder is made once, before its first file.
        if (i % 100 == 0)
            fs::create_directories(folder);
        const std::string path = folder + "file" + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string content = std::to_string(i);
            (void)::write(fd, content.data(), content.size());
            ::close(fd);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // With no display the dialog is shown offscreen; a platform already set in the environment is
    // kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which writes no files.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    ulvex::test::TempDir dir;
    const std::string root = dir.str() + "/src/";

    auto start = Clock::now();
    writeFiles(root, count);
    const std::string archive = dir.str() + "/big.QBU";
    ulvex::TBackupFile writer;
    writer.BackupTitle = "Bench";
    writer.SaveFileID = true;
    if (!writer.Backup({root + "*.* /s"}, archive)) {
        std::fprintf(stderr, "backup failed: %s\n", writer.ErrorDetail().c_str());
        return 2;
    }
    std::printf("archive of %d files written in %.1f s\n", count, secondsSince(start));

    ulvex::desktop::DesktopContext context;
    ulvex::desktop::TdlgSelectFiles dialog(context);
    ulvex::TBackupFile reader;

    // The clock starts after the dialog is built, so only reading the archive and filling, ticking
    // and showing the tree are timed.
    start = Clock::now();
    std::vector<std::string> list;
    std::string title;
    reader.ReadArchiveInfo(archive, &list, title);
    const double read = secondsSince(start);
    dialog.tree().clear();
    for (const std::string& line : list)
        dialog.tree().addPath(std::string_view(line).substr(0, line.find('\t')));
    dialog.treeFilled();
    const double filled = secondsSince(start);
    dialog.setArchiveTitle(QString::fromStdString(title));
    dialog.tickAll();
    dialog.show();
    // Lets the queued show and layout events run before the clock stops.
    QApplication::processEvents();
    const double shown = secondsSince(start);

    std::printf("file list read:   %.3f s (%zu lines)\n", read, list.size());
    std::printf("tree built:       %.3f s (%d nodes)\n", filled, dialog.tree().nodeCount());
    std::printf("dialog shown:     %.3f s (%d files selected)\n", shown, dialog.selectedFiles());
    std::printf("target under 2 s: %s\n", shown < 2.0 ? "met" : "MISSED");
    // Exit status is 0 when the target was met and 1 when missed; a failed backup returned 2
    // earlier.
    return shown < 2.0 ? 0 : 1;
}
