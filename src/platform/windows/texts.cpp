#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"
#include "text/text.hpp"

namespace platform {

std::string path_text(const Path& path) { return windows::to_utf8(path.native()); }

Path path_from_text(std::string_view text) { return Path(windows::to_wide(text)); }

// Windows PowerShell and other console programs write to a pipe in the console's OEM code page
// (936 on Chinese Windows), not UTF-8; read as UTF-8 their text would turn into U+FFFD runs.
std::string decode_child_output(std::string_view bytes) {
    if (text::is_valid_utf8(bytes)) return std::string(bytes);
    if (auto decoded = windows::decode_code_page(bytes, GetOEMCP())) return *std::move(decoded);
    return text::utf8_lossy(bytes);
}

}  // namespace platform
