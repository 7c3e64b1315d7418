/*
 * Helpers that every fake WebView2 object uses: handing strings out as CoTaskMem copies, admitting
 * calls only from the owning thread and the current browser process, and running tasks later
 * through thread timers.
 */
#include "fake_object.hpp"

#include <map>
#include <mutex>

#include "framework/windows/webview2_options.hpp"

namespace fake {
namespace {

// later_lock guards later_tasks, which holds each waiting task under the id of its timer.
std::mutex later_lock;
std::map<UINT_PTR, std::function<void()>> later_tasks;

}  // namespace

HRESULT out_string(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = framework::windows::co_task_string(text);
    return S_OK;
}

// A call from the wrong thread is counted in the record and refused, before the process is
// checked.
HRESULT admitted(unsigned process) {
    Runtime& runtime = Runtime::instance();
    if (GetCurrentThreadId() != runtime.owner_thread) {
        runtime.update([](Record& record) { ++record.refused_calls; });
        return RPC_E_WRONG_THREAD;
    }
    if (process != runtime.browser_process) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
}

void later(std::function<void()> task) {
    const std::lock_guard guard(later_lock);
    // A timer with no window fires from the message loop of the thread that set it. The callback
    // kills its timer, so each task runs once. The task is stored while the lock is still held,
    // before the callback can run.
    const UINT_PTR id = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        std::function<void()> due;
        {
            const std::lock_guard inner(later_lock);
            due = std::move(later_tasks[timer]);
            later_tasks.erase(timer);
        }
        // The task runs outside the lock, so it may call later itself.
        if (due) due();
    });
    later_tasks[id] = std::move(task);
}

}  // namespace fake
