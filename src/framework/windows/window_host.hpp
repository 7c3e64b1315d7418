#pragma once
// The Win32 window that a Windows web view lives in: one top-level window per WindowConfig, its
// message loop on the main thread, and the hop onto the main thread for work done elsewhere.
//
// Thread rules: create, the message loop and every member except post_to_main run on the main
// thread, the one that created the window. The resize handler runs there too.

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "framework/app_context.hpp"

namespace framework::windows {

// The window's client area in physical pixels; its origin is always (0, 0).
using ResizeHandler = std::function<void(const RECT& client)>;

class WindowHost {
public:
    // Creates the window: its client area is the configured size in logical pixels (96 DPI)
    // scaled for the primary monitor's DPI, centred on that monitor's work area when `center` is
    // set; undecorated windows are popups without caption or border; the icon is the
    // executable's icon group 32512; the background is the page's #0f1117. Shown when `visible`.
    // Destroying the window (the user closing it, or close()) ends the message loop.
    static std::expected<std::unique_ptr<WindowHost>, std::string> create(const WindowConfig& config);

    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    HWND hwnd() const { return hwnd_; }

    // The DPI the window is shown at now (96 is 100 %).
    unsigned dpi() const;

    // Called after every change of the client area's size (WM_SIZE, also after WM_DPICHANGED has
    // moved the window to the size the system suggests), and right away with the current one.
    void on_resize(ResizeHandler handler);

    // Closes the window as its user would (WM_CLOSE).
    void close();

    // Runs the task on the main thread from its message loop, in the order posted. Callable from
    // any thread. Tasks posted after the window is gone never run.
    void post_to_main(std::function<void()> task);

    // Runs the calling thread's message loop until the window is destroyed; returns the exit code
    // the loop ended with (0 when the window closed). Ending the process is the backend's part.
    static int run_message_loop();

private:
    struct Tasks;
    WindowHost();
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void run_posted_tasks();
    void notify_resize();

    HWND hwnd_ = nullptr;
    ResizeHandler on_resize_;
    std::shared_ptr<Tasks> tasks_;
};

}  // namespace framework::windows
