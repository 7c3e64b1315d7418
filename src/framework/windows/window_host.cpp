/*
 * Creates one top-level Win32 window per WindowHost, sized and placed for the primary monitor's
 * DPI, and routes its messages to the owner's handlers through handle. The instance pointer sits
 * in GWLP_USERDATA, and window_proc replaces the class procedure only after creation, so earlier
 * messages get default handling. Other threads hand work to the main thread through the shared
 * Tasks queue, which one WM_RUN_TASKS message drains. A process-wide count of live windows decides
 * when WM_DESTROY posts the quit message that ends run_message_loop.
 */
#include "framework/windows/window_host.hpp"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {

// Tasks wait here instead of travelling one per message: a thread's message queue is bounded
// (10,000 posted messages), and a task that could not be posted would leave a page call
// unanswered. At most one wake-up message is on its way at any time.
struct WindowHost::Tasks {
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    HWND target = nullptr;  // none once the window is gone
    // True from a successful post of WM_RUN_TASKS until run_posted_tasks takes the queue; a failed
    // post leaves it false, so the next post_to_main tries again and the queued tasks are not
    // lost.
    bool wake_posted = false;
};

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"StelvaneSetupWindow";
constexpr UINT WM_RUN_TASKS = WM_APP + 1;
constexpr WORD APPLICATION_ICON = 32512;
constexpr COLORREF BACKGROUND = RGB(0x0f, 0x11, 0x17);
constexpr UINT LOGICAL_DPI = 96;

// The windows of the process that are not destroyed yet; main thread only.
int live_windows = 0;

std::string system_error(std::string_view what) {
    return std::string(what) + ": " + platform::last_os_error().message;
}

// WS_CLIPCHILDREN keeps the window's own painting off the child web view; a maximize box is given
// only to resizable windows.
DWORD window_style(const WindowConfig& config) {
    DWORD style = WS_CLIPCHILDREN;
    if (config.decorations) {
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        if (config.resizable) style |= WS_THICKFRAME;
    } else {
        style |= WS_POPUP;
    }
    if (config.minimizable) style |= WS_MINIMIZEBOX;
    if (config.maximizable && config.resizable) style |= WS_MAXIMIZEBOX;
    return style;
}

DWORD extended_style(const WindowConfig& config) {
    DWORD style = config.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    if (config.always_on_top) style |= WS_EX_TOPMOST;
    return style;
}

// Rounds the logical value to whole pixels first, then MulDiv scales and rounds again: 100.5 at
// 120 DPI becomes 101, then 101 × 120 / 96 = 126.25, giving 126.
int scaled(double logical, unsigned dpi) {
    return MulDiv(static_cast<int>(logical + 0.5), static_cast<int>(dpi), LOGICAL_DPI);
}

std::expected<void, std::string> register_window_class(HINSTANCE module) {
    // Registered once per process; a failure text is kept, so every later call returns the same
    // error without trying again.
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [module] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DROPSHADOW;
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = module;
        window_class.hIcon = LoadIconW(module, MAKEINTRESOURCEW(APPLICATION_ICON));
        window_class.hIconSm = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(APPLICATION_ICON), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                       GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        // The class keeps the brush for the life of the process.
        window_class.hbrBackground = CreateSolidBrush(BACKGROUND);
        window_class.lpszClassName = WINDOW_CLASS;
        if (!RegisterClassExW(&window_class)) failure = system_error("cannot register the window class");
    });
    if (!failure.empty()) return std::unexpected(failure);
    return {};
}

}  // namespace

WindowHost::WindowHost() : tasks_(std::make_shared<Tasks>()) {}

WindowHost::~WindowHost() {
    {
        // The target is cleared first, under the lock, so a post_to_main on another thread stops
        // posting to a handle that is about to be destroyed.
        const std::lock_guard guard(tasks_->lock);
        tasks_->target = nullptr;
    }
    if (hwnd_) {
        // Destroyed quietly: the handlers belong to an owner that is going, and the loop is not
        // told to end.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
        // With the user data cleared, WM_DESTROY reaches DefWindowProcW instead of handle, so the
        // count is lowered here and no quit message is posted.
        --live_windows;
    }
}

std::expected<std::unique_ptr<WindowHost>, std::string> WindowHost::create(const WindowConfig& config) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    if (auto registered = register_window_class(module); !registered) return std::unexpected(registered.error());

    // An early error return below lets the unique_ptr's destructor destroy the window and lower
    // the count again.
    std::unique_ptr<WindowHost> host(new WindowHost());
    const DWORD style = window_style(config);
    const DWORD ex_style = extended_style(config);
    const std::wstring title = platform::windows::to_wide(config.title);
    // Made hidden at the origin, which lies on the primary monitor, so that its DPI is that
    // monitor's; sized and placed once the DPI is known.
    host->hwnd_ = CreateWindowExW(ex_style, WINDOW_CLASS, title.c_str(), style, 0, 0, 0, 0, nullptr, nullptr,
                                  module, nullptr);
    if (!host->hwnd_) return std::unexpected(system_error("cannot create the window"));
    // The user data is set before the procedure is swapped, so window_proc finds the instance from
    // its first message on.
    SetWindowLongPtrW(host->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
    SetWindowLongPtrW(host->hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowHost::window_proc));
    host->tasks_->target = host->hwnd_;
    ++live_windows;

    const unsigned dpi = host->dpi();
    // Example: 800 × 600 logical at 144 DPI gives a 1200 × 900 client area, which
    // AdjustWindowRectExForDpi then grows by the frame and caption for that DPI.
    RECT frame{0, 0, scaled(config.width, dpi), scaled(config.height, dpi)};
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi)) {
        return std::unexpected(system_error("cannot size the window"));
    }
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int x = 0, y = 0;
    if (config.center) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        // Centres within the work area, which leaves out the taskbar: a width of 1000 on a work
        // area from 0 to 1920 gives x = 460; a larger window gets a negative offset.
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else if (config.x && config.y) {
        x = scaled(*config.x, dpi);
        y = scaled(*config.y, dpi);
    }
    if (!SetWindowPos(host->hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) {
        return std::unexpected(system_error("cannot place the window"));
    }
    if (config.visible) {
        ShowWindow(host->hwnd_, config.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (config.focus) SetForegroundWindow(host->hwnd_);
        UpdateWindow(host->hwnd_);
    }
    return host;
}

unsigned WindowHost::dpi() const {
    const UINT dpi = GetDpiForWindow(hwnd_);
    return dpi ? dpi : LOGICAL_DPI;
}

void WindowHost::on_resize(ResizeHandler handler) {
    on_resize_ = std::move(handler);
    // Called at once, so the new handler learns the current size without waiting for a WM_SIZE.
    notify_resize();
}

void WindowHost::on_minimize(MinimizeHandler handler) { on_minimize_ = std::move(handler); }

void WindowHost::on_focus(std::function<void()> handler) { on_focus_ = std::move(handler); }

void WindowHost::on_destroy(std::function<void()> handler) { on_destroy_ = std::move(handler); }

void WindowHost::close() {
    // Without a window the message would go to the thread's own queue.
    if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void WindowHost::post_to_main(std::function<void()> task) {
    Tasks& tasks = *tasks_;
    const std::lock_guard guard(tasks.lock);
    // Once the window is gone the task is dropped instead of queued, since that queue is never
    // drained again.
    if (!tasks.target) return;
    tasks.queue.push_back(std::move(task));
    if (tasks.wake_posted) return;
    tasks.wake_posted = PostMessageW(tasks.target, WM_RUN_TASKS, 0, 0) != FALSE;
}

void WindowHost::run_posted_tasks() {
    std::deque<std::function<void()>> due;
    {
        const std::lock_guard guard(tasks_->lock);
        // Swapping out the whole queue lets the tasks run without the lock held, so a task may
        // itself call post_to_main; such a task sends a new wake-up and runs on the next message.
        due.swap(tasks_->queue);
        tasks_->wake_posted = false;
    }
    for (auto& task : due) task();
}

void WindowHost::notify_resize() {
    if (!on_resize_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    on_resize_(client);
}

int WindowHost::run_message_loop() {
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK WindowHost::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* host = reinterpret_cast<WindowHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before the user data is set, or after the destructor cleared it, get
    // default handling.
    if (!host) return DefWindowProcW(hwnd, message, wparam, lparam);
    return host->handle(hwnd, message, wparam, lparam);
}

LRESULT WindowHost::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_RUN_TASKS:
        run_posted_tasks();
        return 0;
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED) {
            // minimized_ makes the minimize handler hear only changes of state; the resize handler
            // is skipped so it keeps the last size before minimizing.
            if (!minimized_ && on_minimize_) on_minimize_(true);
            minimized_ = true;
            return 0;
        }
        // Any other size message after a minimize is the restore: the minimize handler hears false
        // before the resize handler gets the new size.
        if (minimized_) {
            minimized_ = false;
            if (on_minimize_) on_minimize_(false);
        }
        notify_resize();
        return 0;
    case WM_ACTIVATE: {
        // Default processing runs first, which may give this window the keyboard focus, so the
        // focus handler's own focus change comes after it.
        const LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
        if (LOWORD(wparam) != WA_INACTIVE && on_focus_) on_focus_();
        return result;
    }
    case WM_SETFOCUS:
        if (on_focus_) on_focus_();
        return 0;
    case WM_DPICHANGED: {
        // lparam points to the rectangle the system suggests for the new DPI, in physical pixels;
        // applying it sends WM_SIZE, which reaches the resize handler.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY: {
        {
            const std::lock_guard guard(tasks_->lock);
            tasks_->target = nullptr;
            tasks_->queue.clear();
        }
        // Clearing the handle keeps the destructor from destroying the window or lowering the
        // count a second time.
        hwnd_ = nullptr;
        if (--live_windows == 0) PostQuitMessage(0);
        // Moved out before the call so it runs at most once, and called last because it may end
        // the process.
        if (auto handler = std::move(on_destroy_)) handler();
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace framework::windows
