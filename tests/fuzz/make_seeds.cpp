// Writes the seed corpus of every fuzz target with the programs' own writers:
//   ulvex_fuzz_seeds OUTPUT-FOLDER SOURCE-FOLDER
// OUTPUT-FOLDER/<target>/ receives small archives (one volume, three volumes,
// with and without the stored file list), configurations, tables, lists,
// listings of each style, status records and RTF. SOURCE-FOLDER is the
// project's checkout (for the shipped language file and manuals).

#include "archive_input.h"
#include "fuzz_folder.h"

#include "backup/ftp_file_list.h"
#include "backup/version_archive.h"
#include "common/agent_status.h"
#include "common/file_names.h"
#include "common/ini_file.h"
#include "common/job_lists.h"
#include "common/service_config.h"
#include "common/status_link.h"
#include "common/table.h"
#include "engine/archive_format.h"
#include "engine/backup_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ulvex::fuzz::writeInput;

// Reads a whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small folder tree to back up: text, a compressible and an incompressible
// file of `noiseBytes`, an empty file and a subfolder.
fs::path makeSourceTree(const fs::path& source, std::size_t noiseBytes)
{
    // Creates the source folder and its subfolder in one call.
    fs::create_directories(source / "sub folder");
    // CRLF line ends give the readers carriage returns to handle.
    writeInput(source / "notes.txt", "Ulvex fuzz seed\r\nsecond line\r\n");
    writeInput(source / "empty.dat", "");
    // One hundred nearly alike lines, which compress well.
    std::string repeated;
    for (int i = 0; i < 100; ++i)
        repeated += "line " + std::to_string(i) + " of a compressible file\n";
    writeInput(source / "sub folder" / "repeated.txt", repeated);
    // A linear congruential generator with a fixed seed gives the same noise on every run, so the
    // corpus is reproducible. Only the top byte of the state is kept, because the low bits of such
    // a generator repeat with short periods.
    std::string noise(noiseBytes, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    writeInput(source / "sub folder" / "noise.bin", noise);
    return source;
}

// Backs up `source` into `archive` and returns every volume's bytes.
std::vector<std::string> writeArchive(const fs::path& source, const fs::path& archive, ulvex::TCompressionLevel level,
                                      bool storeList, std::int64_t maxSize)
{
    // SaveFileID decides whether the archive stores its file list. MaxSize is 0 for the
    // single-volume kinds and MinMaxSize for the kind that is split into volumes.
    ulvex::TBackupFile engine;
    engine.BackupTitle = "Fuzz seed";
    engine.CompressionLevel = level;
    engine.SaveFileID = storeList;
    engine.MaxSize = maxSize;
    if (!engine.Backup({source.string() + "/*.* /s"}, archive.string())) {
        // A failed backup ends the whole run with status 1 rather than leave a target with missing
        // seeds.
        std::fprintf(stderr, "cannot write %s (error %d)\n", archive.c_str(), engine.ErrorCode());
        std::exit(1);
    }
    // Volumes after the first are looked for under volumePath with the digits for 2 upward. The
    // search stops at the first missing volume or after kMaxVolumes, the most that splitVolumes
    // gives back to the reader target.
    std::vector<std::string> volumes{readAll(archive)};
    for (unsigned n = 2; n <= ulvex::fuzz::kMaxVolumes; ++n) {
        const fs::path next = ulvex::archive::volumePath(archive.string(), ulvex::archive::volumeDigits(n));
        if (!fs::exists(next))
            break;
        volumes.push_back(readAll(next));
    }
    return volumes;
}

// Each kind yields two seeds. The archive_reader seed joins all volumes with the separator. The
// archive_info seed holds only the first volume, because that target reads a single stream.
void archiveSeeds(const fs::path& out, const fs::path& work)
{
    // Volumes hold at least 64 KiB, so only the archive of volumes needs
    // that much data that does not compress.
    const fs::path small = makeSourceTree(work / "small", 1500);
    const fs::path large = makeSourceTree(work / "large", 100000);
    fs::create_directories(out / "archive_reader");
    fs::create_directories(out / "archive_info");
    struct Kind {
        const char* name;
        ulvex::TCompressionLevel level;
        bool storeList;
        std::int64_t maxSize;
    };
    const Kind kinds[] = {
        {"fastest-list", ulvex::clFastest, true, 0},
        {"stored", ulvex::clNone, false, 0},
        {"max-list", ulvex::clMax, true, 0},
        {"volumes-list", ulvex::clNone, true, ulvex::TBackupFile::MinMaxSize},
    };
    for (const Kind& kind : kinds) {
        const fs::path folder = work / kind.name;
        fs::create_directories(folder);
        // Only the volume kind needs the large tree.
        const fs::path& source = kind.maxSize > 0 ? large : small;
        const auto volumes = writeArchive(source, folder / "Seed.QBU", kind.level, kind.storeList, kind.maxSize);
        writeInput(out / "archive_reader" / kind.name, ulvex::fuzz::joinVolumes(volumes));
        writeInput(out / "archive_info" / kind.name, volumes.front());
    }
    // An archive of nothing but its header and end.
    ulvex::TBackupFile engine;
    // The backup goes to an in-memory stream through OutStream and StreamName. Backing up an empty
    // folder leaves only the archive's header and end.
    std::ostringstream empty;
    engine.OutStream = &empty;
    fs::create_directories(work / "nothing");
    engine.Backup({(work / "nothing").string() + "/*.*"}, ulvex::TBackupFile::StreamName);
    writeInput(out / "archive_reader" / "empty", empty.str());
    writeInput(out / "archive_info" / "empty", empty.str());
}

void tableSeeds(const fs::path& out)
{
    fs::create_directories(out / "table");
    ulvex::JobLists lists = ulvex::DefaultJobLists();
    // A job name with a comma and quotes makes the written table use quoting.
    ulvex::AddDiskJob(lists.diskJobs, "Documents, \"mine\"", "/home/user/Documents/*.* /s", "/media/backup");
    ulvex::AddDiskJob(lists.diskJobs, "Photos", "/home/user/Pictures/*.jpg", "/media/backup");
    // QuoteEmpty and BareEmpty are the two ways the desktop and the service write empty cells;
    // both forms become seeds.
    writeInput(out / "table" / "disk-desktop", ulvex::formatTable(lists.diskJobs, ulvex::TableStyle::QuoteEmpty));
    writeInput(out / "table" / "disk-service", ulvex::formatTable(lists.diskJobs, ulvex::TableStyle::BareEmpty));
    writeInput(out / "table" / "ftp", ulvex::formatTable(lists.ftpJobs));
    writeInput(out / "table" / "schedule", ulvex::formatTable(lists.schedule));
    writeInput(out / "table" / "immediate", ulvex::formatTable(lists.imFolders));
}

// Fills every kind of setting, including two FTP servers, one with an empty password and folder.
// The language texts include an empty one, one with a comma and one in quotes, so the writer's
// quoting and empty values reach the corpus.
ulvex::ServiceConfig sampleConfig()
{
    ulvex::ServiceConfig c;
    c.programVersion = "1.7.3";
    c.computerName = "seed-host";
    c.scheduleCodes = {"1111111-0800-FD", "0000001-2230-IF"};
    c.defaultTarget = "/media/backup";
    c.runBefore = "/usr/bin/true";
    ulvex::JobLists lists = ulvex::DefaultJobLists();
    ulvex::AddDiskJob(lists.diskJobs, "Documents", "/home/user/Documents/*.* /s", "/media/backup");
    c.diskJobs = lists.diskJobs;
    c.ftpJobs = lists.ftpJobs;
    c.imFolders = lists.imFolders;
    c.ftpServers[0] = {"Home", "127.0.0.1", "user", "secret", "2121", "/backup", true, true};
    c.ftpServers[1] = {"Spare", "ftp.invalid", "anonymous", "", "21", "", false, false};
    c.proxyServer = "proxy.invalid:3128";
    c.proxyPassword = "proxy secret";
    c.smtpServer = "127.0.0.1";
    c.mailFrom = "backup@example.invalid";
    c.recipients = {"one@example.invalid", "two@example.invalid"};
    c.subject = "Backup report";
    c.ignoreList = {".cache", "Trash"};
    c.languageTexts = {"", "Ulvex Backup", "Disk backup", "with, a comma", "\"quoted\""};
    return c;
}

// The configuration is written by WriteServiceConfig into the work folder and read back. It
// becomes both a service_config seed and an ini seed. A minimal hand-written file adds a
// configuration made mostly of defaults.
void configSeeds(const fs::path& out, const fs::path& work)
{
    fs::create_directories(out / "service_config");
    fs::create_directories(out / "ini");
    ulvex::TFenP names;
    names.dataFolder = (work / "data").string();
    fs::create_directories(names.dataFolder);
    names.serviceConfig = names.dataFolder + "/ulvexbackupservice.cfg";
    names.reportFolder = names.dataFolder + "/Reports";
    if (!ulvex::WriteServiceConfig(names, sampleConfig())) {
        std::fprintf(stderr, "cannot write the service configuration\n");
        std::exit(1);
    }
    const std::string config = readAll(names.serviceConfig);
    writeInput(out / "service_config" / "full", config);
    writeInput(out / "service_config" / "defaults", "[General]\r\npath=/tmp/\r\n");
    writeInput(out / "ini" / "service", config);

    ulvex::IniFile ini;
    ini.writeString("Window", "Left", "10");
    ini.writeString("Window", "Title", "  blanks and \"quotes\" ");
    ini.writeBool("Options", "Tray", true);
    ini.writeInt("Options", "Count", -7);
    // A UTF-8 byte order mark and a comment line come before the INI text, so the reader must skip
    // both.
    writeInput(out / "ini" / "settings", "\xEF\xBB\xBF; comment\r\n" + ini.text());
}

void languageSeeds(const fs::path& out, const fs::path& sourceDir)
{
    fs::create_directories(out / "language");
    // The shipped language file is copied unchanged; overwriting lets the seeds be written again
    // into the same folder.
    fs::copy_file(sourceDir / "data" / "ulvexbackup.lan", out / "language" / "shipped",
                  fs::copy_options::overwrite_existing);
    ulvex::IniFile ini;
    // One section per language, holding numbered texts, a help text and a help file name.
    ini.writeString("Nederlands", "1", "Ulvex Backup");
    ini.writeString("Nederlands", "help1", "Hulptekst");
    ini.writeString("Nederlands", "helpfile", "ulvexbackuphelp_NL.rtf");
    ini.writeString("English", "382", "Last text");
    writeInput(out / "language" / "small", ini.text());
}

void ftpSeeds(const fs::path& out)
{
    fs::create_directories(out / "ftp_listing");
    // The Unix lines cover a total line, a name with blanks, a year in place of a time, numeric
    // owner and group, an empty file and a symbolic link with its target.
    writeInput(out / "ftp_listing" / "unix",
               "total 12\r\n"
               "drwxr-xr-x 2 owner group 4096 Mar  3 20:15 Folder with blanks\r\n"
               "-rw-r--r-- 1 owner group 123456789 Jan  1  2020 2024-03-01__10_00_00_Week.QBU\r\n"
               "-rw-r--r-- 1 1000 1000 0 Dec 31 23:59 empty\r\n"
               "lrwxrwxrwx 1 owner group    7 Jan  1  2020 link -> target\r\n");
    writeInput(out / "ftp_listing" / "backup-folders",
               "drwx------ 2 ftp ftp 4096 Mar  1 10:00 F_20240301_10_00\r\n"
               "drwx------ 2 ftp ftp 4096 Mar  2 10:00 I_20240302_10_00\r\n"
               "drwx------ 2 ftp ftp 4096 Mar 14 10:00 I_20240314_10_00\r\n"
               "drwx------ 2 ftp ftp 4096 Jan 10  2024 F_20240110_22_15\r\n"
               "drwx------ 2 ftp ftp 4096 Mar 15 09:00 F_20240315_09_00\r\n");
    // The MS-DOS lines mix two- and four-digit years, twelve- and twenty-four-hour times, a size
    // beyond 32 bits and a line ended by LF alone.
    writeInput(out / "ftp_listing" / "dos",
               "03-03-24  08:15PM       <DIR>          Some Folder\r\n"
               "03-03-2024  20:15            1234 file.txt\r\n"
               "12-31-99  11:59AM        9999999999 big.QBU\n");

    fs::create_directories(out / "ftp_file_list");
    ulvex::FtpFileList list = ulvex::FtpFileList::Empty(false);
    // Paths holding a comma and quotes force quoting, and the second record has empty time and
    // archive cells.
    list.records.push_back({true, "/home/user/a, b.txt", 1234, "2024-03-01 10:00", "2024-03-02 11:00",
                            "2024-03-02__11_00_00_a.QBU"});
    list.records.push_back({false, "/home/user/\"quoted\".txt", 0, "2024-03-01 10:00", "", ""});
    writeInput(out / "ftp_file_list" / "desktop", ulvex::formatTable(list.toTable(), ulvex::TableStyle::QuoteEmpty));
    writeInput(out / "ftp_file_list" / "service", ulvex::formatTable(list.toTable(), ulvex::TableStyle::BareEmpty));
    writeInput(out / "ftp_file_list" / "new",
               ulvex::formatTable(ulvex::FtpFileList::Empty(true).toTable()));
}

void catalogueSeeds(const fs::path& out)
{
    fs::create_directories(out / "catalogue");
    ulvex::Table catalogue = ulvex::NewCatalogue(ulvex::CatalogueHeader::Service);
    // Archive names come from VersionArchiveName, so they have the form the program itself gives
    // them.
    ulvex::AddCatalogueRecord(catalogue, "/home/user/report.odt", "2024-03-15__10_00_00",
                              ulvex::VersionArchiveName("2024-03-15__10_00_00", "/home/user/report.odt"));
    ulvex::AddCatalogueRecord(catalogue, "/home/user/a,b.txt", "2024-03-15__10_05_00",
                              ulvex::VersionArchiveName("2024-03-15__10_05_00", "/home/user/a,b.txt"));
    writeInput(out / "catalogue" / "service", ulvex::formatTable(catalogue, ulvex::TableStyle::BareEmpty));
    // A desktop catalogue with only its header.
    writeInput(out / "catalogue" / "desktop", ulvex::formatTable(ulvex::NewCatalogue(ulvex::CatalogueHeader::Desktop)));
}

void statusSeeds(const fs::path& out)
{
    fs::create_directories(out / "status_record");
    std::string requests;
    // One encoded request for each command code from kStatusOnly to kLastStatusCommand, joined
    // back to back.
    for (std::int32_t command = ulvex::kStatusOnly; command <= ulvex::kLastStatusCommand; ++command) {
        const auto record = ulvex::EncodeAgentRequest(command);
        requests.append(record.begin(), record.end());
    }
    writeInput(out / "status_record" / "requests", requests);
    ulvex::TAgentStatus busy;
    busy.busy = true;
    busy.diskRun = true;
    busy.jobName = "Documents";
    busy.jobNumber = 2;
    busy.configuredJobs = 3;
    busy.activeJobs = 3;
    busy.files = 1234;
    // A byte count beyond the 32-bit range.
    busy.bytes = 5'000'000'000;
    busy.startTime = 45366.5;
    busy.version = ulvex::kServiceVersionText;
    const auto reply = ulvex::EncodeAgentStatus(busy);
    writeInput(out / "status_record" / "reply", std::string(reply.begin(), reply.end()));
    // Cuts the joined requests to kAgentStatusSize + 40 bytes, so that the last record is
    // incomplete; substr keeps the whole string if it is shorter than that.
    writeInput(out / "status_record" / "partial", requests.substr(0, ulvex::kAgentStatusSize + 40));
}

void rtfSeeds(const fs::path& out, const fs::path& sourceDir)
{
    fs::create_directories(out / "rtf");
    // The start of the shipped manual keeps the seed small; its groups are
    // left open, as in a file cut short.
    writeInput(out / "rtf" / "manual-start", readAll(sourceDir / "data" / "ulvexbackuphelp.rtf").substr(0, 6000));
    // One small document with a font table, a colour table, bookmarks, paragraph formatting, hex
    // and Unicode escapes, tab and line breaks, a hyperlink field, a picture and an unknown
    // destination.
    writeInput(out / "rtf" / "features",
               "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green51\\blue153;}"
               "{\\*\\bkmkstart top}{\\*\\bkmkend top}\\pard\\li720\\fi-360\\sb120\\sa60\\b\\fs28\\cf1 Title\\b0\\par"
               "Caf\\'e9 \\u8364?\\tab{\\i italic}\\line{\\ul under\\ulnone}\\plain "
               "{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt back to top}}\\par"
               "{\\pict\\pngblip 89504e47}{\\*\\unknown skipped}}");
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly two arguments are required; anything else prints the usage and returns 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SOURCE-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path sourceDir = argv[2];
    // The work folder is the process's private temporary folder. It holds the backup sources and
    // the scratch archives, and it is removed when main returns.
    const fs::path work = ulvex::fuzz::FuzzFolder::instance().path();
    archiveSeeds(out, work);
    tableSeeds(out);
    configSeeds(out, work);
    languageSeeds(out, sourceDir);
    ftpSeeds(out);
    catalogueSeeds(out);
    statusSeeds(out);
    rtfSeeds(out, sourceDir);
    return 0;
}
