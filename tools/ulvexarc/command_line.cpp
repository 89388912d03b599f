/*
 * Turns the arguments after the program name into one Options value, and holds the usage and help
 * texts. parseCommandLine matches the first word against the four command words, then walks the
 * rest with an ArgumentReader. A word starting with "--" goes to the option parser of that
 * command; --threads is shared by create, test and extract. Any other word, and every word after a
 * lone "--", becomes an operand. The first operand is the archive, the rest are create's entries,
 * and the extract target is checked only once all words are read, so options may follow the
 * archive.
 */
#include "ulvexarc/command_line.h"

#include <charconv>
#include <utility>

namespace ulvex::tool {

// The option words shown here must match the branches of the parse functions below, which reject
// any other word as an unknown option.
const char* const UsageText =
    "usage: ulvexarc create [--level LEVEL] [--incremental] [--threads N] [--volume-size BYTES]\n"
    "                       [--title TEXT] [--file-list] [--exclude TEXT]... ARCHIVE ENTRY...\n"
    "       ulvexarc list [--entries] ARCHIVE\n"
    "       ulvexarc test [--threads N] ARCHIVE\n"
    "       ulvexarc extract (--dest DIR | --to-original-paths) [--flat] [--mode MODE]\n"
    "                        [--threads N] ARCHIVE\n";

// Only the option words and value names are checked in this file; the behaviour described here for
// scanning, restoring and exit status comes from the command runners and the engine.
const char* const HelpText =
    "create writes ARCHIVE from the files the ENTRY arguments name:\n"
    "  FILE              that file\n"
    "  FOLDER            every file of FOLDER and of all its subfolders (as \"FOLDER/*.* /s\")\n"
    "  FOLDER/MASK       the files of FOLDER whose names match MASK: * and ? as wildcards,\n"
    "                    case ignored, and *.* matches every name, also one without a dot\n"
    "  \"FOLDER/MASK /s\"  the same in FOLDER and all its subfolders (one argument: quote it)\n"
    "  A relative ENTRY is stored with its absolute path. An ENTRY that matches no file is\n"
    "  an error (exit status 1; the archive still holds the files of the other entries).\n"
    "  A scan does not follow links to folders (each is named as skipped); a link to a\n"
    "  file stores the content of the file it points to.\n"
    "  --level LEVEL     fastest (the ratio of zlib's level 1; used when --level is not\n"
    "                    given), none (stored), default (the ratio of zlib's default,\n"
    "                    level 6), max (the ratio of zlib's level 9)\n"
    "  --incremental     only files changed since the last --incremental run, as recorded in\n"
    "                    the data folder's archiveflags.db (without it: every file)\n"
    "  --volume-size N   volumes of at most N bytes (at least 65536): ARCHIVE, then the same\n"
    "                    name with .002, .003, ... (without it: one file of any size)\n"
    "  --title TEXT      the archive's title (without it: none)\n"
    "  --file-list       store the list of files (path, date, size) that list shows\n"
    "                    (without it: no stored list)\n"
    "  --exclude TEXT    leave out scanned files whose path contains TEXT, case ignored\n"
    "                    (may be given more than once; without it: nothing left out)\n"
    "\n"
    "list shows the title, the counts and the stored file list; --entries walks the\n"
    "  entries themselves instead, for archives made without --file-list.\n"
    "test reads every entry and checks its data; it writes nothing.\n"
    "extract restores the files; it needs one of:\n"
    "  --dest DIR            below DIR, keeping the stored folders\n"
    "                        (/data/a.txt goes to DIR/data/a.txt); DIR is created when missing\n"
    "  --to-original-paths   to the stored paths themselves\n"
    "  --flat                with --dest: every file directly in DIR, without its folders;\n"
    "                        a name met again is reported and not restored, so no file\n"
    "                        restored earlier in the run is overwritten\n"
    "  --mode MODE           which files are restored: all (used when --mode is not given:\n"
    "                        every file, replacing what is there), no-overwrite (only\n"
    "                        missing files), newer (missing files and files older than the\n"
    "                        stored ones), existing (only files that exist), existing-newer\n"
    "                        (files that exist and are older than the stored ones)\n"
    "  --full-path           accepted for older scripts: keeping the folders is the default\n"
    "extract and test end with one summary line.\n"
    "create, test and extract take --threads N: compress or inflate on N threads\n"
    "  (without it: one per core); the archive is the same for any N.\n"
    "\n"
    "Exit status: 0 done, 1 failed (or an ENTRY matched nothing, or a file was not\n"
    "restored because it could not be written), 2 wrong arguments.\n";

namespace {

// Exact, case-sensitive linear match against the table, so "Default" is not a level. On a miss
// `out` is left untouched and false is returned, and the caller sets the error.
template <typename T>
bool lookup(const std::string& text, std::initializer_list<std::pair<const char*, T>> table, T& out)
{
    for (const auto& [name, value] : table)
        if (text == name) {
            out = value;
            return true;
        }
    return false;
}

// The one table of mode words, read both by the --mode parser and by restoreModeName, so a mode
// added here is accepted and named in both directions.
const std::initializer_list<std::pair<const char*, TRestoreMode>> RestoreModeNames = {
    {"all", rmAll},
    {"no-overwrite", rmNoOverwrite},
    {"newer", rmNewer},
    {"existing", rmExisting},
    {"existing-newer", rmExistingNewer},
};

// A cursor over an argument vector held by reference, so the vector must outlive the reader. peek
// and next do no bounds check: call them only while done() is false.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
    bool done() const { return pos_ >= args_.size(); }
    const std::string& peek() const { return args_[pos_]; }
    std::string next() { return args_[pos_++]; }
    // Takes the next word as the value whatever it looks like, so "--title --flat" gives the title
    // "--flat". At the end of the words it fails with a message naming the option.
    bool value(const std::string& option, std::string& out, std::string& error)
    {
        if (done()) {
            error = "option " + option + " needs a value";
            return false;
        }
        out = next();
        return true;
    }

private:
    const std::vector<std::string>& args_;
    size_t pos_ = 0;
};

bool parseThreadsOption(const std::string& opt, ArgumentReader& in, Options& o, std::string& error)
{
    std::string v;
    if (!in.value(opt, v, error))
        return false;
    // from_chars into the unsigned field rejects a minus sign and stops at the first non-digit.
    // The end check then rejects "4x", and the range check rejects 0, so the "one per core" value
    // 0 only comes from leaving --threads out.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.threads);
    if (ec != std::errc() || end != v.data() + v.size() || o.threads < 1 || o.threads > 1024) {
        error = "invalid thread count " + v + " (1 to 1024)";
        return false;
    }
    return true;
}

bool parseCreateOption(const std::string& opt, ArgumentReader& in, Options& o, std::string& error)
{
    std::string v;
    if (opt == "--incremental") {
        o.incremental = true;
    } else if (opt == "--file-list") {
        o.fileList = true;
    } else if (opt == "--level") {
        if (!in.value(opt, v, error))
            return false;
        if (!lookup<TCompressionLevel>(
                v, {{"fastest", clFastest}, {"none", clNone}, {"default", clDefault}, {"max", clMax}}, o.level)) {
            error = "unknown level " + v;
            return false;
        }
    } else if (opt == "--volume-size") {
        if (!in.value(opt, v, error))
            return false;
        // Only the number form and the sign are checked here: "0" is accepted and equals the
        // default left in Options, and "-5" is rejected.
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.volumeSize);
        if (ec != std::errc() || end != v.data() + v.size() || o.volumeSize < 0) {
            error = "invalid volume size " + v;
            return false;
        }
    } else if (opt == "--title") {
        // The value is written straight into the field, so a second --title replaces the first;
        // --exclude below appends instead, so its values accumulate.
        return in.value(opt, o.title, error);
    } else if (opt == "--exclude") {
        if (!in.value(opt, v, error))
            return false;
        o.excludes.push_back(v);
    } else {
        error = "unknown option " + opt;
        return false;
    }
    return true;
}

bool parseExtractOption(const std::string& opt, ArgumentReader& in, Options& o, std::string& error)
{
    std::string v;
    if (opt == "--full-path") {
        // Keeping the folders is the default; older scripts still pass this.
    } else if (opt == "--flat") {
        o.flat = true;
    } else if (opt == "--to-original-paths") {
        o.toOriginalPaths = true;
    } else if (opt == "--dest") {
        // Like --title, a repeated --dest keeps the last directory given.
        return in.value(opt, o.dest, error);
    } else if (opt == "--mode") {
        if (!in.value(opt, v, error))
            return false;
        if (!lookup<TRestoreMode>(v, RestoreModeNames, o.mode)) {
            error = "unknown mode " + v;
            return false;
        }
    } else {
        error = "unknown option " + opt;
        return false;
    }
    return true;
}

// Extract never writes over the stored paths by default: the user says
// where the files go.
bool checkExtractTarget(const Options& o, std::string& error)
{
    // True both when neither target was given (true == true) and when both were (false == false).
    // toOriginalPaths then picks the message. "--dest out" alone gives false == true and passes.
    // An empty DIR counts as not given.
    if (o.dest.empty() == !o.toOriginalPaths) {
        error = o.toOriginalPaths ? "give either --dest DIR or --to-original-paths, not both"
                                  : "extract needs --dest DIR, or --to-original-paths to write the files "
                                    "back to their stored paths";
        return false;
    }
    // After the first check exactly one target is set, so this is the only way --flat can come
    // without --dest.
    if (o.flat && o.toOriginalPaths) {
        error = "--flat needs --dest DIR";
        return false;
    }
    return true;
}

} // namespace

// The command must be the first word: "--threads 2 test a.ua" fails as unknown command
// "--threads".
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error)
{
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    Options o;
    if (!lookup<Command>(args[0],
                         {{"create", Command::Create},
                          {"list", Command::List},
                          {"test", Command::Test},
                          {"extract", Command::Extract}},
                         o.command)) {
        error = "unknown command " + args[0];
        return std::nullopt;
    }
    // The copy drops the command word, so the reader starts at the first option or operand.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    ArgumentReader in(rest);
    std::vector<std::string> operands;
    bool optionsEnded = false;
    while (!in.done()) {
        std::string arg = in.next();
        // Words shorter than two characters or without the "--" prefix are operands, so "-" and
        // "-x" reach the operand list rather than any option parser.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            operands.push_back(std::move(arg));
            continue;
        }
        // Only the first lone "--" ends the options; a later "--" is taken as an operand.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        bool ok = false;
        // --threads is tried before the per-command parsers. For list no branch accepts it, so it
        // ends as "unknown option --threads".
        if (arg == "--threads" && o.command != Command::List)
            ok = parseThreadsOption(arg, in, o, error);
        else if (o.command == Command::Create)
            ok = parseCreateOption(arg, in, o, error);
        else if (o.command == Command::Extract)
            ok = parseExtractOption(arg, in, o, error);
        else if (o.command == Command::List && arg == "--entries")
            ok = o.walkEntries = true;
        else
            error = "unknown option " + arg;
        // Each failing branch has already filled `error`, so the first bad option stops the parse.
        if (!ok)
            return std::nullopt;
    }
    if (operands.empty()) {
        error = "no archive given";
        return std::nullopt;
    }
    // The first operand is always the archive, for create as well, so create needs at least two
    // operands.
    o.archive = operands[0];
    o.entries.assign(operands.begin() + 1, operands.end());
    if (o.command == Command::Create && o.entries.empty()) {
        error = "no entries to back up";
        return std::nullopt;
    }
    // list, test and extract take only the archive; the first extra operand is named in the error.
    if (o.command != Command::Create && !o.entries.empty()) {
        error = "unexpected argument " + o.entries[0];
        return std::nullopt;
    }
    if (o.command == Command::Extract && !checkExtractTarget(o, error))
        return std::nullopt;
    return o;
}

// Reverse lookup through RestoreModeNames; a value missing from that table gives "?".
const char* restoreModeName(TRestoreMode mode)
{
    for (const auto& [name, value] : RestoreModeNames)
        if (value == mode)
            return name;
    return "?";
}

} // namespace ulvex::tool
