#pragma once

#include <string_view>

namespace ulvex {

// True when `name` matches the file mask `mask`: `*` stands for any run of
// characters, `?` for exactly one. Letters are compared without regard to
// ASCII case. The mask "*.*" matches every name, also one without a dot.
bool matchesFileMask(std::string_view name, std::string_view mask);

} // namespace ulvex
