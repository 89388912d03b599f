#include "ulvexarc/command_line.h"

#include <charconv>
#include <utility>

namespace ulvex::tool {

const char* const UsageText =
    "usage: ulvexarc create [--level fastest|none|default|max] [--incremental] [--threads N]\n"
    "                       [--volume-size BYTES] [--title TEXT] [--file-list]\n"
    "                       [--exclude FRAGMENT]... ARCHIVE ENTRY...\n"
    "       ulvexarc list ARCHIVE\n"
    "       ulvexarc test [--threads N] ARCHIVE\n"
    "       ulvexarc extract [--dest DIR] [--full-path] [--threads N]\n"
    "                        [--mode all|no-overwrite|newer|existing|existing-newer] ARCHIVE\n"
    "An ENTRY is a file, or FOLDER/MASK, optionally followed by \" /s\" to include subfolders.\n"
    "--threads N compresses or inflates on N threads (default: one per core).\n";

namespace {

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

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
    bool done() const { return pos_ >= args_.size(); }
    const std::string& peek() const { return args_[pos_]; }
    std::string next() { return args_[pos_++]; }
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
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.volumeSize);
        if (ec != std::errc() || end != v.data() + v.size() || o.volumeSize < 0) {
            error = "invalid volume size " + v;
            return false;
        }
    } else if (opt == "--title") {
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
        o.fullPath = true;
    } else if (opt == "--dest") {
        return in.value(opt, o.dest, error);
    } else if (opt == "--mode") {
        if (!in.value(opt, v, error))
            return false;
        if (!lookup<TRestoreMode>(v,
                                  {{"all", rmAll},
                                   {"no-overwrite", rmNoOverwrite},
                                   {"newer", rmNewer},
                                   {"existing", rmExisting},
                                   {"existing-newer", rmExistingNewer}},
                                  o.mode)) {
            error = "unknown mode " + v;
            return false;
        }
    } else {
        error = "unknown option " + opt;
        return false;
    }
    return true;
}

} // namespace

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
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    ArgumentReader in(rest);
    std::vector<std::string> operands;
    bool optionsEnded = false;
    while (!in.done()) {
        std::string arg = in.next();
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            operands.push_back(std::move(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        bool ok = false;
        if (arg == "--threads" && o.command != Command::List)
            ok = parseThreadsOption(arg, in, o, error);
        else if (o.command == Command::Create)
            ok = parseCreateOption(arg, in, o, error);
        else if (o.command == Command::Extract)
            ok = parseExtractOption(arg, in, o, error);
        else
            error = "unknown option " + arg;
        if (!ok)
            return std::nullopt;
    }
    if (operands.empty()) {
        error = "no archive given";
        return std::nullopt;
    }
    o.archive = operands[0];
    o.entries.assign(operands.begin() + 1, operands.end());
    if (o.command == Command::Create && o.entries.empty()) {
        error = "no entries to back up";
        return std::nullopt;
    }
    if (o.command != Command::Create && !o.entries.empty()) {
        error = "unexpected argument " + o.entries[0];
        return std::nullopt;
    }
    return o;
}

} // namespace ulvex::tool
