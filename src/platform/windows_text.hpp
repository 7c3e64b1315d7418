#pragma once
// Windows only: the Win32 layer's text conversions, public for the framework's Windows backend,
// which talks to the wide Win32 functions itself.

#include <string>
#include <string_view>

namespace platform::windows {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace platform::windows
