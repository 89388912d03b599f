#pragma once

// How one fuzz input stands for an archive of up to three volumes: the
// volumes' bytes joined by kVolumeSeparator. The seed writer joins real
// volumes this way; the archive target splits them again.

#include <string>
#include <string_view>
#include <vector>

namespace ulvex::fuzz {

inline constexpr std::string_view kVolumeSeparator = "\n==ulvex volume==\n";
inline constexpr std::size_t kMaxVolumes = 3;

inline std::vector<std::string_view> splitVolumes(std::string_view input)
{
    std::vector<std::string_view> volumes;
    while (volumes.size() + 1 < kMaxVolumes) {
        const auto at = input.find(kVolumeSeparator);
        if (at == std::string_view::npos)
            break;
        volumes.push_back(input.substr(0, at));
        input.remove_prefix(at + kVolumeSeparator.size());
    }
    volumes.push_back(input);
    return volumes;
}

inline std::string joinVolumes(const std::vector<std::string>& volumes)
{
    std::string joined;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (i > 0)
            joined += kVolumeSeparator;
        joined += volumes[i];
    }
    return joined;
}

} // namespace ulvex::fuzz
