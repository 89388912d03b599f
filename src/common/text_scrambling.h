#pragma once

// A check text and a keyless, reversible scrambling for stored account data.
// The scrambling only keeps texts from being read at a glance; it is no
// protection against anyone who has the program.

#include <string>
#include <string_view>

namespace ulvex {

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR)
// over at most the first 255 bytes of `text`, as five decimal digits:
// "" gives "00000", "abc" gives "38712".
std::string Crc16Text(std::string_view text);

// Scrambles `text`; the empty text stays empty. The result holds five check
// digits and two upper-case hexadecimal digits per byte, rearranged.
std::string ScrambleText(std::string_view text);

// Gives back the text ScrambleText made; "??" when `scrambled` is not such
// a text (the check digits do not match). The empty text stays empty.
std::string UnscrambleText(std::string_view scrambled);

} // namespace ulvex
