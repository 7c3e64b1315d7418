/*
 * Builds readable error text from HRESULTs and the factory that starts the environment through the
 * carried loader. The factory loads the loader for the request's user data folder and calls its
 * entry point with no browser folder. It then turns the immediate HRESULT into an error. Success
 * only means creation has started; the environment itself arrives later through the request's
 * completed handler.
 */
#include "framework/windows/webview2_environment.hpp"

#include <cstdio>
#include <string_view>

#include "framework/windows/webview2_loader.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

// Where the makers of the runtime offer it for download.
constexpr std::string_view RUNTIME_DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/";

}  // namespace

// Codes in the Win32 facility go to the platform's system-error text, so they read like every
// other system error; any other HRESULT asks the system message table.
std::string hresult_text(HRESULT result) {
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) return platform::os_error_text(HRESULT_CODE(result));
    char code[16];
    // Zero-padded to eight uppercase hex digits, so a value of 5 prints as 0x00000005.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    LPWSTR message = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system writes a pointer to its own buffer into
    // `message`, hence the cast of its address and the LocalFree below; a length of 0 means it has
    // no text.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::string text;
    // Trailing spaces and line breaks are stripped so the result reads "<text> (HRESULT 0x...)";
    // with no text it is just "(HRESULT 0x...)".
    if (length) {
        text = platform::windows::to_utf8(std::wstring_view(message, length));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
        text += " ";
    }
    if (message) LocalFree(message);
    return text + "(HRESULT " + code + ")";
}

EnvironmentFactory loader_environment_factory() {
    // Each call loads the loader anew for the request's folder.
    return [](const EnvironmentRequest& request) -> std::expected<void, std::string> {
        auto create = load_webview2_loader(request.user_data_folder);
        if (!create) return std::unexpected(create.error());
        const HRESULT result =
            (*create)(nullptr, request.user_data_folder.c_str(), request.options, request.completed);
        // The loader's word for finding no runtime at all: the one failure the user can mend.
        if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
            return std::unexpected("the WebView2 runtime is not installed: " + hresult_text(result) +
                                   ". Install the WebView2 runtime from " + std::string(RUNTIME_DOWNLOAD_PAGE) +
                                   " and start this program again.");
        }
        // Every other immediate failure, for which the user has nothing to mend.
        if (FAILED(result)) {
            return std::unexpected("the web view runtime cannot be started: " + hresult_text(result));
        }
        // The completed handler will answer later.
        return {};
    };
}

}  // namespace framework::windows
