#pragma once
// Conversions between the UTF-8 texts of the platform interface and the UTF-16 texts of the
// Win32 wide functions; to_wide and to_utf8 are public (platform/windows_text.hpp), the rest is
// the layer's own.

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_text.hpp"

namespace platform::windows {

// Generalised UTF-8 that keeps an unpaired surrogate as its own three-byte sequence, so that any
// UTF-16 text survives the way out and back in unchanged.
std::string to_wtf8(std::wstring_view wide);
// The reverse of to_wtf8; other invalid sequences become U+FFFD.
std::wstring from_wtf8(std::string_view wtf8);
// Whether every surrogate in `wide` is paired.
bool is_valid_utf16(std::wstring_view wide);
// `bytes` read in the Windows code page `code_page`, as UTF-8; none when the system cannot
// convert from that code page.
std::optional<std::string> decode_code_page(std::string_view bytes, unsigned code_page);

}  // namespace platform::windows
