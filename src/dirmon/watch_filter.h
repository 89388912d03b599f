#pragma once

#include <cstdint>
#include <initializer_list>

namespace ulvex {

// The kinds of change a directory monitor reports.
enum TWatchFilter {
    nfFILE_NAME,    // file created, deleted or given a new name
    nfDIR_NAME,     // folder created, deleted or given a new name
    nfATTRIBUTES,   // attributes changed
    nfSIZE,         // size changed
    nfLAST_WRITE,   // last-write time changed
    nfLAST_ACCESS,  // last-access time changed
    nfCREATION,     // creation time changed
    nfSECURITY,     // owner or permissions changed
};

// A set of TWatchFilter members.
class TWatchFilters {
public:
    constexpr TWatchFilters() = default;
    constexpr TWatchFilters(std::initializer_list<TWatchFilter> members)
    {
        for (TWatchFilter member : members)
            insert(member);
    }

    constexpr bool contains(TWatchFilter member) const { return (bits_ & bit(member)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr void insert(TWatchFilter member) { bits_ |= bit(member); }
    constexpr void erase(TWatchFilter member) { bits_ &= ~bit(member); }

    friend constexpr bool operator==(TWatchFilters, TWatchFilters) = default;

private:
    static constexpr std::uint32_t bit(TWatchFilter member) { return 1u << static_cast<unsigned>(member); }

    std::uint32_t bits_ = 0;
};

// The inotify event mask that carries the changes `filters` asks for
// (0 for an empty set). The mapping is documented in dir_mon.h.
std::uint32_t inotifyMaskFor(TWatchFilters filters);

} // namespace ulvex
