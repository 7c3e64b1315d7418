#pragma once
// The Win32 window that a Windows web view lives in: one top-level window per WindowConfig, its
// message loop on the main thread, and the hop onto the main thread for work done elsewhere.
//
// Thread rules: create, the message loop and every member except post_to_main run on the main
// thread, the one that created the window. The handlers run there too.

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "framework/app_context.hpp"

namespace framework::windows {

// The window's client area in physical pixels; its origin is always (0, 0).
using ResizeHandler = std::function<void(const RECT& client)>;
// True when the window was minimised, false when it shows again.
using MinimizeHandler = std::function<void(bool minimized)>;

class WindowHost {
public:
    // Creates the window: its client area is the configured size in logical pixels (96 DPI)
    // scaled for the primary monitor's DPI, centred on that monitor's work area when `center` is
    // set; undecorated windows are popups without caption or border; the icon is the
    // executable's icon group 32512; the background is the page's #0f1117. Shown when `visible`.
    // Destroying the last window of the process (the user closing it, or close()) ends the
    // message loop.
    static std::expected<std::unique_ptr<WindowHost>, std::string> create(const WindowConfig& config);

    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    HWND hwnd() const { return hwnd_; }

    // The DPI the window is shown at now (96 is 100 %).
    unsigned dpi() const;

    // Called after every change of the client area's size (WM_SIZE, also after WM_DPICHANGED has
    // moved the window to the size the system suggests), and right away with the current one.
    // Not while the window is minimised: it keeps its size there.
    void on_resize(ResizeHandler handler);

    // Called when the window is minimised and when it is restored from there.
    void on_minimize(MinimizeHandler handler);

    // Called whenever the window is activated or gets the keyboard focus (WM_ACTIVATE,
    // WM_SETFOCUS), for what lives in it to take the focus over.
    void on_focus(std::function<void()> handler);

    // Called once when the window is destroyed, from within its destruction; the handler may end
    // the process.
    void on_destroy(std::function<void()> handler);

    // Closes the window as its user would (WM_CLOSE).
    void close();

    // Runs the task on the main thread from its message loop, in the order posted. Callable from
    // any thread. Tasks posted after the window is gone never run.
    void post_to_main(std::function<void()> task);

    // Runs the calling thread's message loop until the last window is destroyed; returns the exit
    // code the loop ended with (0 when the windows closed). Ending the process is the backend's part.
    static int run_message_loop();

private:
    struct Tasks;
    WindowHost();
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void run_posted_tasks();
    void notify_resize();

    HWND hwnd_ = nullptr;
    bool minimized_ = false;
    ResizeHandler on_resize_;
    MinimizeHandler on_minimize_;
    std::function<void()> on_focus_;
    std::function<void()> on_destroy_;
    std::shared_ptr<Tasks> tasks_;
};

}  // namespace framework::windows
