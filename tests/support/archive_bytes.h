#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvex::test {

// Builds archive bytes by hand, little-endian, for golden comparisons and
// for damaged archives.
class ArchiveBytes {
public:
    ArchiveBytes& i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_ += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    ArchiveBytes& i64(std::int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes_ += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    ArchiveBytes& raw(std::string_view b)
    {
        bytes_.append(b);
        return *this;
    }
    ArchiveBytes& str(std::string_view s) { return i32(static_cast<std::int32_t>(s.size())).raw(s); }
    ArchiveBytes& header(std::string_view title, std::int64_t total, std::int64_t count)
    {
        return str(title).i64(total).i64(count);
    }
    ArchiveBytes& marker() { return raw(std::string_view("EC2\0", 4)); }
    // A data section of raw chunks holding `data` (at most 16384 bytes each).
    ArchiveBytes& rawSection(std::string_view data)
    {
        marker();
        for (size_t at = 0; at < data.size(); at += 16384) {
            const std::string_view piece = data.substr(at, 16384);
            i32(-static_cast<std::int32_t>(piece.size())).raw(piece);
        }
        return i32(0);
    }
    // A compressed chunk with the given payload.
    ArchiveBytes& chunk(std::string_view payload)
    {
        return i32(static_cast<std::int32_t>(payload.size())).raw(payload);
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// Where two byte strings first differ, for readable failures: "same" when
// they do not.
inline std::string firstDifference(const std::string& actual, const std::string& expected)
{
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i)
        if (actual[i] != expected[i])
            return "differ at offset " + std::to_string(i);
    if (actual.size() != expected.size())
        return "sizes differ: " + std::to_string(actual.size()) + " vs " + std::to_string(expected.size());
    return "same";
}

} // namespace ulvex::test
