#pragma once
// A stand-in for the WebView2 runtime behind the SDK's own interfaces: the environment, the
// controller, the web view and its settings, with only what the backend calls implemented
// (E_NOTIMPL elsewhere). It records what the backend asked of it, and lets a test play the page:
// requests, messages, navigations and new-window requests, fired on the main thread as the
// runtime fires them.
//
// As strict as the runtime where the backend could go wrong unseen: its objects answer only on the
// thread that asked for the environment (RPC_E_WRONG_THREAD elsewhere), the environment only in a
// single-threaded apartment; results come later, through the thread's message queue; after the
// browser process has ended, the objects of that process refuse every call; a controller asked
// for in a window that is destroyed before the answer gets E_ABORT.
//
// Thread rules: the fake's objects live on the main thread. A test thread reads the record under
// its lock and fires page events through on_main().

#include <windows.h>

#include "WebView2.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"
#include "framework/windows/webview2_environment.hpp"

namespace fake {

struct SchemeRecord {
    std::wstring name;
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    std::vector<std::wstring> origins;
};

// What the backend did to the runtime, in the order it happened where order matters.
struct Record {
    std::wstring user_data_folder;
    std::wstring target_version;
    std::vector<SchemeRecord> schemes;
    std::size_t environment_requests = 0;
    std::size_t controller_requests = 0;
    // WEBVIEW2_DEFAULT_BACKGROUND_COLOR as the process had it when the environment was asked for.
    std::optional<std::wstring> background_variable;
    HWND parent = nullptr;
    std::optional<RECT> bounds;
    std::optional<COREWEBVIEW2_COLOR> background;          // ICoreWebView2Controller2
    std::optional<COREWEBVIEW2_COLOR> options_background;  // ICoreWebView2ControllerOptions3
    BOOL visible = FALSE;
    std::vector<BOOL> visibility;  // every put_IsVisible in order
    std::size_t focus_moves = 0;   // MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
    std::size_t reloads = 0;
    std::size_t refused_calls = 0;  // off the thread of the environment
    std::map<std::string, BOOL> settings;  // by the setting's name, e.g. "AreDevToolsEnabled"
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> request_filters;
    std::vector<std::wstring> document_scripts;
    std::size_t scripts_before_first_navigation = 0;
    std::size_t script_completions = 0;  // of AddScriptToExecuteOnDocumentCreated, delivered
    std::size_t completions_before_first_navigation = 0;
    std::vector<std::wstring> navigations;
    std::vector<std::string> executed_scripts;  // UTF-8, in the order ExecuteScript got them
};

struct Response {
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
};

// How the runtime answers the backend; set on the main thread before the backend starts.
struct Plan {
    // The results of the environment and controller requests in order, through their completion
    // handlers; S_OK for those beyond. E_PENDING: that request is never answered.
    std::vector<HRESULT> environments;
    std::vector<HRESULT> controllers;
    // The environment offers ICoreWebView2Environment10 (controller options with a background).
    bool controller_options = true;
    HRESULT execute_call = S_OK;        // what ExecuteScript returns
    HRESULT execute_completion = S_OK;  // what its completion handler gets
};

class Runtime {
public:
    static Runtime& instance();

    // The seam: the backend's environment comes from here.
    framework::windows::EnvironmentFactory factory();
    // The backend made on this runtime; the program's make_platform_backend() hands it out.
    void set_backend(framework::Backend* backend);

    // A copy of the record, taken under the lock.
    Record record();
    // Waits (bounded) until `ready` holds for the record; false when it never did.
    bool wait_until(const std::function<bool(const Record&)>& ready, unsigned seconds);

    // Runs `task` on the main thread and waits for it.
    void on_main(const std::function<void()>& task);

    // Page events, each fired on the main thread like the runtime does.
    std::optional<Response> request(const std::wstring& uri);
    void post_message(const std::wstring& source, const std::wstring& text);
    bool navigation_cancelled(const std::wstring& uri);
    bool new_window_handled(const std::wstring& uri);
    // A process of the web view failed; after BROWSER_PROCESS_EXITED every object made so far
    // is closed.
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

    // Called by the fake's objects.
    template <class F>
    void update(F&& change) {
        {
            const std::lock_guard guard(lock_);
            change(record_);
        }
        changed_.notify_all();
    }
    struct Handlers {
        ICoreWebView2WebResourceRequestedEventHandler* resources = nullptr;
        ICoreWebView2WebMessageReceivedEventHandler* messages = nullptr;
        ICoreWebView2NavigationStartingEventHandler* navigations = nullptr;
        ICoreWebView2NewWindowRequestedEventHandler* new_windows = nullptr;
        ICoreWebView2ProcessFailedEventHandler* process_failed = nullptr;
    };
    Plan plan;
    // Told of each request for an environment ("environment") or a controller ("controller") as it
    // is made, when set; on the main thread.
    std::function<void(std::string_view request)> on_request;
    Handlers handlers;  // main thread only; each holds a reference
    ICoreWebView2* webview = nullptr;
    ICoreWebView2Environment* environment = nullptr;
    DWORD owner_thread = 0;       // the thread that asked for the environment
    unsigned browser_process = 0;  // counts the browser processes that ended

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Record record_;
    framework::Backend* backend_ = nullptr;
};

}  // namespace fake
