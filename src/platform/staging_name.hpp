#pragma once
// The name of the file a write is staged in beside its target, on both layers:
// ".<target's name>.<32 lower-case hex digits>.new", the digits 128 random bits. A write cut
// short between the staging write and the rename leaves such a file behind; the next write of the
// same target removes those of exactly this form for its name, and nothing else. Shared by both
// layers, whose paths differ only in the width of their characters.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/hex.hpp"

namespace platform::staging {

inline constexpr std::size_t RANDOM_BYTES = 16;
using RandomBits = std::array<std::byte, RANDOM_BYTES>;

namespace detail {

inline constexpr std::string_view SUFFIX = ".new";

template <class Char>
bool is_digit(Char c) {
    return (c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f'));
}

}  // namespace detail

template <class Char>
std::basic_string<Char> staging_name(std::basic_string_view<Char> target_name, const RandomBits& bits) {
    std::basic_string<Char> name(1, Char('.'));
    name += target_name;
    name += Char('.');
    for (const char c : text::lower_hex(bits)) name += Char(c);
    for (const char c : detail::SUFFIX) name += Char(c);
    return name;
}

// Whether `entry` is a staging name of the target named `target_name`.
template <class Char>
bool is_staging_name(std::basic_string_view<Char> entry, std::basic_string_view<Char> target_name) {
    constexpr std::size_t digits = RANDOM_BYTES * 2;
    if (target_name.empty() || entry.size() != 1 + target_name.size() + 1 + digits + detail::SUFFIX.size()) {
        return false;
    }
    if (entry[0] != Char('.') || entry.substr(1, target_name.size()) != target_name) return false;
    std::size_t at = 1 + target_name.size();
    if (entry[at++] != Char('.')) return false;
    for (const std::size_t end = at + digits; at < end; ++at) {
        if (!detail::is_digit(entry[at])) return false;
    }
    for (const char c : detail::SUFFIX) {
        if (entry[at++] != Char(c)) return false;
    }
    return true;
}

}  // namespace platform::staging
