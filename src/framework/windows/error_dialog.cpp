/*
 * Shows text, converted to UTF-16, in a modal error message box owned by no window.
 */
#include "framework/windows/error_dialog.hpp"

#include <windows.h>

#include "platform/windows_text.hpp"

namespace framework::windows {

void show_error_dialog(std::string_view text) {
    const std::wstring wide = platform::windows::to_wide(text);
    MessageBoxW(nullptr, wide.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace framework::windows
