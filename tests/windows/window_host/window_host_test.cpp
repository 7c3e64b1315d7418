// The window host's window "main" as the wizard configures it, read back with Win32 calls.
// STELVANE_EXPECTED_DPI, when set, is the DPI the display was configured for, so that a run at
// 150 % proves the scaling rather than trusting whatever DPI the window reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app_config/configuration.hpp"
#include "framework/windows/window_host.hpp"

namespace {

using framework::windows::WindowHost;

// Returns null after recording a non-fatal failure with the error text when creation fails, so
// each test follows the call with ASSERT_TRUE(host) to stop before touching a window.
std::unique_ptr<WindowHost> make_main() {
    auto host = WindowHost::create(app_config::main_window_config());
    if (!host) ADD_FAILURE() << host.error();
    return host ? std::move(*host) : nullptr;
}

// An environment value overrides what the window reports, so the size test checks the window
// against an outside number; text that is not a number reads as 0. Without the variable the DPI
// comes from the host itself, and the first check in the size test compares the host with its own
// report.
unsigned expected_dpi(const WindowHost& host) {
    const char* configured = std::getenv("STELVANE_EXPECTED_DPI");
    return configured ? static_cast<unsigned>(std::atoi(configured)) : host.dpi();
}

// Nothing in this test sets DPI awareness, so the thread's context must already be per-monitor
// when the process starts; either the exact v2 context or any per-monitor awareness passes.
TEST(WindowHost, ProgramIsPerMonitorDpiAwareFromItsManifest) {
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(),
                                             DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) ==
                    DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(WindowHost, MainHasTheConfiguredClientSizeScaledForTheMonitorsDpi) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    const unsigned dpi = expected_dpi(*host);
    EXPECT_EQ(host->dpi(), dpi);
    RECT client{};
    ASSERT_TRUE(GetClientRect(host->hwnd(), &client));
    // MulDiv rounds 520 × dpi / 96; at 144 DPI (150 %) the client is 520 × 144 / 96 = 780 wide and
    // 580 × 144 / 96 = 870 high.
    EXPECT_EQ(client.right, MulDiv(520, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, MulDiv(580, static_cast<int>(dpi), 96));
}

TEST(WindowHost, MainIsCentredOnThePrimaryMonitorsWorkArea) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(host->hwnd(), &frame));
    const RECT& work = monitor.rcWork;
    const RECT& whole = monitor.rcMonitor;
    // The display has a taskbar's work area, smaller than the monitor on both axes (scripts/
    // test-windows gives it one); on a monitor without one the two centrings cannot be told apart.
    ASSERT_LT(work.right - work.left, whole.right - whole.left) << "the monitor has no work area of its own";
    ASSERT_LT(work.bottom - work.top, whole.bottom - whole.top) << "the monitor has no work area of its own";
    // Gaps are measured from the work area, not the whole monitor. When the spare space is odd
    // they differ by one: a 1920-wide work area and a 781-wide frame leave 1139, split as 569 and
    // 570, hence the tolerance of 1. Positive gaps also prove the frame lies inside the work area.
    const long left_gap = frame.left - work.left, right_gap = work.right - frame.right;
    const long top_gap = frame.top - work.top, bottom_gap = work.bottom - frame.bottom;
    EXPECT_GT(left_gap, 0);
    EXPECT_GT(top_gap, 0);
    EXPECT_LE(std::labs(left_gap - right_gap), 1) << left_gap << " " << right_gap;
    EXPECT_LE(std::labs(top_gap - bottom_gap), 1) << top_gap << " " << bottom_gap;
}

TEST(WindowHost, MainIsAnUndecoratedPopupOfFixedSizeThatCannotBeMaximised) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(host->hwnd(), GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_CAPTION) << "no caption";
    EXPECT_FALSE(style & WS_BORDER) << "no border";
    EXPECT_FALSE(style & WS_THICKFRAME) << "no sizing border";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "no maximise box";
    RECT frame{}, client{};
    GetWindowRect(host->hwnd(), &frame);
    GetClientRect(host->hwnd(), &client);
    // Equal frame and client sizes mean there is no non-client area at all: no hidden border or
    // caption that the style bits missed.
    EXPECT_EQ(frame.right - frame.left, client.right) << "the window is all client area";
    EXPECT_EQ(frame.bottom - frame.top, client.bottom);
}

TEST(WindowHost, MainHasTheExactTitle) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    wchar_t title[128]{};
    GetWindowTextW(host->hwnd(), title, 128);
    EXPECT_EQ(std::wstring(title), L"TrevanholmeStelvane管理器·安装");
}

TEST(WindowHost, MainsClassIconIsTheProgramsIconGroup32512) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(host->hwnd(), GCLP_HICON));
    ASSERT_TRUE(icon);
    // Icons loaded from a resource are shared: the same resource gives the same handle.
    EXPECT_EQ(icon, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512)));
    // Only the presence of a small icon is checked, not which one.
    EXPECT_TRUE(GetClassLongPtrW(host->hwnd(), GCLP_HICONSM));
}

TEST(WindowHost, MainPaintsThePagesBackgroundBeforeAnyPage) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    const auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(host->hwnd(), GCLP_HBRBACKGROUND));
    LOGBRUSH described{};
    // GetObjectW returns the number of bytes it wrote, so a full LOGBRUSH proves the handle is a
    // brush.
    ASSERT_EQ(GetObjectW(brush, sizeof described, &described), static_cast<int>(sizeof described));
    EXPECT_EQ(described.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(described.lbColor, RGB(0x0f, 0x11, 0x17));
    // And on the screen: the middle of the client area once it has painted.
    RedrawWindow(host->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(host->hwnd(), &client);
    const HDC dc = GetDC(host->hwnd());
    const COLORREF middle = GetPixel(dc, client.right / 2, client.bottom / 2);
    ReleaseDC(host->hwnd(), dc);
    EXPECT_EQ(middle, RGB(0x0f, 0x11, 0x17));
}

TEST(WindowHost, TasksPostedFromAWorkerRunOnTheMainThreadInOrderAndClosingEndsTheLoop) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    const HWND window = host->hwnd();
    const DWORD main_thread = GetCurrentThreadId();
    // These vectors have no lock: only the posted tasks write them, and the test checks afterwards
    // that every task ran on the main thread.
    std::vector<int> order;
    std::vector<DWORD> ran_on;
    constexpr int TASKS = 20000;  // more than a thread's message queue holds
    std::thread worker([&] {
        for (int i = 0; i < TASKS; ++i) {
            host->post_to_main([&, i] {
                order.push_back(i);
                ran_on.push_back(GetCurrentThreadId());
            });
        }
        // Posted after every task, so if order holds the close runs last and all 20000 tasks have
        // run before the loop ends.
        host->post_to_main([&] { host->close(); });
    });
    // Blocks this thread running the message loop until the close ends it; the loop's return value
    // is expected to be 0.
    const int code = WindowHost::run_message_loop();
    // By the time the close task runs, the worker has finished posting, so the join only reaps the
    // thread.
    worker.join();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(TASKS));
    for (int i = 0; i < TASKS; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const DWORD thread : ran_on) ASSERT_EQ(thread, main_thread);
    EXPECT_FALSE(IsWindow(window)) << "closing destroyed the window";
}

TEST(WindowHost, ResizeHandlerSeesTheClientAreaAndFollowsADpiChange) {
    const auto host = make_main();
    ASSERT_TRUE(host);
    std::vector<RECT> seen;
    host->on_resize([&](const RECT& client) { seen.push_back(client); });
    // Registering a handler calls it once at once with the current client area.
    ASSERT_EQ(seen.size(), 1u) << "right away";
    RECT client{};
    GetClientRect(host->hwnd(), &client);
    EXPECT_EQ(seen[0].right, client.right);
    EXPECT_EQ(seen[0].bottom, client.bottom);

    // The system's suggestion when the window moves to a monitor at 200 %.
    RECT suggested{100, 50, 100 + 1040, 50 + 1160};
    // SendMessageW is synchronous, so the handler has run before it returns. The suggested
    // rectangle is the configured 520 × 580 at 192 DPI (200 %): 1040 × 1160, placed at (100, 50).
    // The checks prove the host applies the suggested rectangle as both its client size and its
    // position.
    SendMessageW(host->hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back().right, 1040);
    EXPECT_EQ(seen.back().bottom, 1160);
    RECT frame{};
    GetWindowRect(host->hwnd(), &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 50);
}

}  // namespace
