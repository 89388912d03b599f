#pragma once

// A private temporary folder for one fuzzing process, made on first use and
// removed when the process ends normally. Targets whose parser reads only
// from a path write each input to one fixed file in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace ulvex::fuzz {

class FuzzFolder {
public:
    FuzzFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ulvexfuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The folder of this process.
    static const FuzzFolder& instance()
    {
        static const FuzzFolder folder;
        return folder;
    }

private:
    std::filesystem::path path_;
};

// Replaces `file` with `data`; aborts when it cannot (the run would be void).
inline void writeInput(const std::filesystem::path& file, std::string_view data)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out)
        std::abort();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace ulvex::fuzz
