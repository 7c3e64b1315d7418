/*
 * Shows the given text in a modal error box that has no owner window, an OK button, and is brought
 * to the foreground.
 */
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

namespace platform {

void show_fatal_error_dialog(std::string_view text) {
    const std::wstring wide = windows::to_wide(text);
    MessageBoxW(nullptr, wide.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform
