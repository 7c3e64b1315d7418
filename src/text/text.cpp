/*
 * Validates, repairs, trims and splits UTF-8 text. sequence_length checks one sequence against the
 * well-formed byte ranges, rejecting overlong forms, surrogates and values above U+10FFFF. When a
 * sequence fails, it also says how many bytes one U+FFFD should replace. is_valid_utf8, utf8_lossy
 * and trim_white_space all step through text with it, and decode_at turns an accepted sequence
 * into its code point.
 */
#include "text/text.hpp"

#include <array>
#include <cstdint>

namespace text {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed;
// `*bad_prefix` then tells how many bytes form the maximal ill-formed subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t* bad_prefix) {
    // `s` must not be empty; every caller checks its position against the size first.
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    *bad_prefix = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) need = 2, lo = 0xA0;
    else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
    else if (b0 == 0xED) need = 2, hi = 0x9F;
    else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) need = 3, lo = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) need = 3, hi = 0x8F;
    else return 0;
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= s.size()) return 0;
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b < lo || b > hi) return 0;
        lo = 0x80, hi = 0xBF;
        *bad_prefix = i + 1;
    }
    return need + 1;
}

// `len` must be a length that sequence_length accepted for `s`.
char32_t decode_at(std::string_view s, std::size_t len) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_white_space(char32_t c) {
    // Tab to carriage return, space, and the fixed set of non-ASCII space and separator code
    // points below count as white space.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = sequence_length(bytes.substr(i), &bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = sequence_length(bytes.substr(i), &bad);
        if (len == 0) {
            out += REPLACEMENT;
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t bad = 0;
    // Leading: walk forward over white-space characters.
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const std::size_t len = sequence_length(utf8.substr(begin), &bad);
        // An ill-formed byte ends the leading run, so bad bytes are never trimmed.
        if (len == 0 || !is_white_space(decode_at(utf8.substr(begin), len))) break;
        begin += len;
    }
    // Trailing: find the last character that is not white space.
    std::size_t end = begin;
    for (std::size_t i = begin; i < utf8.size();) {
        std::size_t len = sequence_length(utf8.substr(i), &bad);
        const bool blank = len != 0 && is_white_space(decode_at(utf8.substr(i), len));
        // Ill-formed bytes are stepped over by their bad prefix and count as non-blank, so they
        // stay inside the result.
        if (len == 0) len = bad;
        i += len;
        if (!blank) end = i;
    }
    // For example, " a " followed by E3 80 80 (U+3000) gives begin 1 and end 2, so the result is
    // "a".
    return utf8.substr(begin, end - begin);
}

// Empty pieces are kept, so "a,,b" gives "a", "", "b", and an empty text gives one empty piece.
// The pieces are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return pieces;
        text.remove_prefix(end + 1);
    }
}

}  // namespace text
