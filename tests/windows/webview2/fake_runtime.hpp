#pragma once
// A stand-in for the WebView2 runtime behind the SDK's own interfaces: the environment, the
// controller, the web view and its settings, with only what the backend calls implemented
// (E_NOTIMPL elsewhere). It records what the backend asked of it, and lets a test play the page:
// requests, messages, navigations and new-window requests, fired on the main thread as the
// runtime fires them.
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
    HWND parent = nullptr;
    std::optional<RECT> bounds;
    std::optional<COREWEBVIEW2_COLOR> background;
    BOOL visible = FALSE;
    std::map<std::string, BOOL> settings;  // by the setting's name, e.g. "AreDevToolsEnabled"
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> request_filters;
    std::vector<std::wstring> document_scripts;
    std::size_t scripts_before_first_navigation = 0;
    std::vector<std::wstring> navigations;
    std::vector<std::string> executed_scripts;  // UTF-8, in the order ExecuteScript got them
};

struct Response {
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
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
    };
    Handlers handlers;  // main thread only; each holds a reference
    ICoreWebView2* webview = nullptr;
    ICoreWebView2Environment* environment = nullptr;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Record record_;
    framework::Backend* backend_ = nullptr;
};

}  // namespace fake
