// Whether running programs hear of a new user PATH. A hidden top-level window stands for
// Explorer; it needs a display, so scripts/test-windows runs this program alone with one.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/platform.hpp"

namespace {

std::vector<std::wstring> notices;

LRESULT CALLBACK record(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETTINGCHANGE) notices.emplace_back(lparam ? reinterpret_cast<const wchar_t*>(lparam) : L"");
    return DefWindowProcW(window, message, wparam, lparam);
}

struct SavedUserPath {
    SavedUserPath() { saved = platform::read_user_path(); }
    ~SavedUserPath() {
        if (saved && *saved) {
            (void)platform::write_user_path(**saved);
        } else if (saved) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path");
        }
    }
    std::expected<std::optional<std::string>, platform::Error> saved;
};

TEST(UserPath, WritingItTellsTheTopLevelWindowsOfTheEnvironmentChange) {
    const SavedUserPath saved;
    WNDCLASSW type{};
    type.lpfnWndProc = &record;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"StelvaneBroadcastListener";
    ASSERT_TRUE(RegisterClassW(&type));
    const HWND window = CreateWindowExW(0, type.lpszClassName, L"listener", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                        nullptr, nullptr, type.hInstance, nullptr);
    ASSERT_TRUE(window) << "no window: is there a display?";
    ASSERT_TRUE(platform::write_user_path("C:\\users\\张三\\.stelvane-node"));
    // The notice reaches a window of this very thread within the send; a queued copy is taken too.
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
    DestroyWindow(window);
    EXPECT_EQ(notices, std::vector<std::wstring>{L"Environment"});
}

}  // namespace
