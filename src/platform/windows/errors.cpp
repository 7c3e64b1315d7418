#include <string>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

namespace platform {

std::string os_error_text(int code) {
    wchar_t buffer[2048];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
    if (length == 0) {
        const DWORD failure = GetLastError();
        return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
               std::to_string(failure) + ")";
    }
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' ||
                                message.back() == L'\r' || message.back() == L'\n')) {
        message.remove_suffix(1);
    }
    return windows::to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

Error last_os_error() { return Error{os_error_text(static_cast<int>(GetLastError()))}; }

// The library reports Win32 failures in the system category and C runtime failures as errno
// values in the generic one; only the former are codes that FormatMessageW knows.
Error error_from(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return Error{os_error_text(ec.value())};
    return Error{ec.message() + " (os error " + std::to_string(ec.value()) + ")"};
}

}  // namespace platform
