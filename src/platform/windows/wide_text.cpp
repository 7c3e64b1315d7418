/*
 * Converts between UTF-16 and UTF-8 by hand. encode joins surrogate pairs and either replaces
 * unpaired surrogates with U+FFFD or keeps them as their own sequences (the WTF-8 form). from_wtf8
 * decodes back, accepting encoded surrogates and replacing each bad byte with U+FFFD. to_wide
 * cleans its input with text::utf8_lossy first. decode_code_page passes other code pages to
 * MultiByteToWideChar and re-encodes the result through to_utf8.
 */
#include "platform/windows/wide_text.hpp"

#include <climits>
#include <cstdint>
#include <windows.h>

#include "text/text.hpp"

namespace platform::windows {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// `c` must not exceed U+10FFFF; encode only passes single code units or joined pairs.
void append_utf8(std::string& out, char32_t c) {
    const auto byte = [&](char32_t v) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(v))); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// UTF-8 of the paired text; an unpaired surrogate is replaced, or kept as its own sequence.
std::string encode(std::wstring_view wide, bool keep_unpaired) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
            const char32_t high = static_cast<char32_t>(c) - 0xD800;
            const char32_t low = static_cast<char32_t>(wide[i + 1]) - 0xDC00;
            // For example, D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF600 = U+1F600.
            append_utf8(out, 0x10000 + ((high << 10) | low));
            ++i;
        } else if (!keep_unpaired && (is_high_surrogate(c) || is_low_surrogate(c))) {
            append_utf8(out, REPLACEMENT);
        } else {
            // With keep_unpaired, a lone 0xD800 is written as ED A0 80.
            append_utf8(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    // After the lossy pass no surrogate's own sequence is left, so WTF-8 decoding is UTF-8 decoding.
    return from_wtf8(text::utf8_lossy(utf8));
}

std::string to_utf8(std::wstring_view wide) { return encode(wide, false); }

std::string to_wtf8(std::wstring_view wide) { return encode(wide, true); }

std::wstring from_wtf8(std::string_view wtf8) {
    std::wstring out;
    out.reserve(wtf8.size());
    const auto continuation = [&](std::size_t at) {
        return at < wtf8.size() && (static_cast<std::uint8_t>(wtf8[at]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < wtf8.size();) {
        const auto b0 = static_cast<std::uint8_t>(wtf8[i]);
        // The lead bytes C0, C1 and F5 to FF, as well as stray continuation bytes, get length 0
        // and are replaced.
        const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : b0 >= 0xE0 && b0 < 0xF0 ? 3
                                : b0 >= 0xF0 && b0 < 0xF5 ? 4 : 0;
        bool valid = len != 0;
        for (std::size_t k = 1; valid && k < len; ++k) valid = continuation(i + k);
        char32_t c = 0;
        if (valid) {
            c = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
            for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<std::uint8_t>(wtf8[i + k]) & 0x3Fu);
            // Overlong forms and values beyond Unicode are invalid; surrogates are what WTF-8 keeps.
            valid = (len != 3 || c >= 0x800) && (len != 4 || (c >= 0x10000 && c <= 0x10FFFF));
        }
        if (!valid) {
            out.push_back(static_cast<wchar_t>(REPLACEMENT));
            // Only one byte is skipped, so the bytes after it are decoded afresh. For example, E2
            // 28 gives U+FFFD and then "(".
            ++i;
            continue;
        }
        i += len;
        if (c < 0x10000) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            c -= 0x10000;
            // U+1F600 leaves 0xF600 here, which becomes D83D DE00.
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

bool is_valid_utf16(std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (is_high_surrogate(wide[i]) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
            ++i;
        } else if (is_high_surrogate(wide[i]) || is_low_surrogate(wide[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> decode_code_page(std::string_view bytes, unsigned code_page) {
    if (bytes.empty()) return std::string();
    // MultiByteToWideChar takes an int length, so anything longer cannot be passed.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    // Zero means the conversion failed, for example because the code page is unknown.
    if (needed <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), needed) != needed) {
        return std::nullopt;
    }
    return to_utf8(wide);
}

}  // namespace platform::windows
