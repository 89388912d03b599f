/*
 * Scrambles text by writing each byte as two hex digits, putting a five-digit CRC-16 of that hex
 * in front, and permuting the characters with swaps that depend on the length. Unscrambling
 * reverses the swaps, checks the digits and decodes the hex. Crc16Text uses a lookup table built
 * at compile time by MakeCrcTable.
 */
#include "common/text_scrambling.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace ulvex {
namespace {

constexpr std::size_t kCrcTextLimit = 255;
constexpr std::size_t kCheckDigits = 5;
constexpr const char* kFailedText = "??";

// Each entry is the byte shifted right eight times, XORed with the reflected polynomial whenever a
// one bit falls out.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        std::uint16_t value = static_cast<std::uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001) : static_cast<std::uint16_t>(value >> 1);
        table[n] = value;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// The exchange of step `step` for a text of `length` characters: two
// positions that depend on nothing but the step and the length.
std::pair<std::size_t, std::size_t> Exchange(std::size_t step, std::size_t length) {
    // For a text of 4 characters, step 0 swaps positions 0 and (0 + 12 + 5) % 4 = 1; since the
    // first position is the step, each position serves once as the first of a pair.
    return {step, (step * 7 + length * 3 + 5) % length};
}

void Rearrange(std::string& text) {
    for (std::size_t step = 0; step < text.size(); ++step) {
        auto [a, b] = Exchange(step, text.size());
        std::swap(text[a], text[b]);
    }
}

void Restore(std::string& text) {
    // Each swap is its own inverse, so applying the same swaps in reverse order undoes Rearrange
    // exactly.
    for (std::size_t step = text.size(); step-- > 0;) {
        auto [a, b] = Exchange(step, text.size());
        std::swap(text[a], text[b]);
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string Crc16Text(std::string_view text) {
    std::uint16_t crc = 0;
    for (unsigned char byte : text.substr(0, kCrcTextLimit))
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
    std::array<char, 8> digits{};
    // The CRC is at most 65535, so five zero-padded digits always fit the eight-byte buffer.
    std::snprintf(digits.data(), digits.size(), "%05u", static_cast<unsigned>(crc));
    return std::string(digits.data(), kCheckDigits);
}

std::string ScrambleText(std::string_view text) {
    if (text.empty()) return {};
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    std::string result = Crc16Text(hex) + hex;
    Rearrange(result);
    return result;
}

std::string UnscrambleText(std::string_view scrambled) {
    if (scrambled.empty()) return {};
    std::string text(scrambled);
    Restore(text);
    // A text too short to hold the check digits cannot have come from ScrambleText, which always
    // puts five digits in front.
    if (text.size() < kCheckDigits) return kFailedText;
    const std::string_view check = std::string_view(text).substr(0, kCheckDigits);
    const std::string_view hex = std::string_view(text).substr(kCheckDigits);
    if (Crc16Text(hex) != check || hex.size() % 2 != 0) return kFailedText;

    std::string result;
    result.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        // A single non-hex digit fails the whole text rather than giving a partial result.
        if (high < 0 || low < 0) return kFailedText;
        result += static_cast<char>(high * 16 + low);
    }
    return result;
}

} // namespace ulvex
