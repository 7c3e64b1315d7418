#pragma once
// Bytes as lower-case hexadecimal digits, two per byte, the form digests and tokens are written in.
// Header-only, so that build-time tools can use it without linking the text library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace text {

inline void append_lower_hex(std::string& out, std::uint8_t byte) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0xF];
}

inline std::string lower_hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) append_lower_hex(out, byte);
    return out;
}

inline std::string lower_hex(std::span<const std::byte> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::byte byte : bytes) append_lower_hex(out, std::to_integer<std::uint8_t>(byte));
    return out;
}

}  // namespace text
