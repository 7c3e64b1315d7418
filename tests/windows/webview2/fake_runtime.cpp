#include "fake_runtime.hpp"

#include <shlwapi.h>

#include <atomic>
#include <future>
#include <thread>

#include "framework/windows/com_ref.hpp"
#include "framework/windows/webview2_options.hpp"
#include "platform/windows_text.hpp"
#include "test_support.hpp"

namespace fake {
namespace {

using framework::windows::ComRef;
using framework::windows::co_task_string;

// IUnknown for a fake whose interfaces form one chain (each derives from the one before), so one
// object pointer serves every IID of the chain.
template <class Interface>
class Object : public Interface {
public:
    explicit Object(std::initializer_list<const IID*> iids) : iids_(iids) {}
    explicit Object(std::vector<const IID*> iids) : iids_(std::move(iids)) {}
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        bool known = iid == IID_IUnknown;
        for (const IID* own : iids_) known = known || iid == *own;
        if (!known) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::vector<const IID*> iids_;
    std::atomic<ULONG> references_{1};
};

template <class T>
ComRef<T> make(T* object) {
    return ComRef<T>::adopt(object);
}

HRESULT out_string(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = co_task_string(text);
    return S_OK;
}

// Whether a call to an object of browser process `process` is taken: on the thread that asked for
// the environment only, as the runtime's objects are single-threaded, and not once that process
// has ended.
HRESULT admitted(unsigned process) {
    Runtime& runtime = Runtime::instance();
    if (GetCurrentThreadId() != runtime.owner_thread) {
        runtime.update([](Record& record) { ++record.refused_calls; });
        return RPC_E_WRONG_THREAD;
    }
    if (process != runtime.browser_process) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
}

// The browser process the object belongs to.
struct OfProcess {
    const unsigned process = Runtime::instance().browser_process;
};

template <class T>
HRESULT keep(unsigned process, T*& slot, T* handler, EventRegistrationToken* token) {
    if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    if (slot) slot->Release();
    slot = handler;
    token->value = 1;
    return S_OK;
}

// The runtime reports results later, from the thread's message queue: a thread timer's callback
// runs from the message loop that the backend waits in.
std::mutex later_lock;
std::map<UINT_PTR, std::function<void()>> later_tasks;

void later(std::function<void()> task) {
    const std::lock_guard guard(later_lock);
    const UINT_PTR id = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        std::function<void()> due;
        {
            const std::lock_guard inner(later_lock);
            due = std::move(later_tasks[timer]);
            later_tasks.erase(timer);
        }
        if (due) due();
    });
    later_tasks[id] = std::move(task);
}

class Settings final : public Object<ICoreWebView2Settings3>, OfProcess {
public:
    Settings() : Object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3}) {}

    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override { return set("IsScriptEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override { return set("IsWebMessageEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return set("IsStatusBarEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return set("AreDevToolsEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override { return set("AreDefaultContextMenusEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override { return set("AreHostObjectsAllowed", value); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override { return set("IsZoomControlEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override { return set("AreBrowserAcceleratorKeysEnabled", value); }
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL*) override { return E_NOTIMPL; }

private:
    HRESULT set(const char* name, BOOL value) {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.settings[name] = value; });
        return S_OK;
    }
};

class WebView final : public Object<ICoreWebView2>, OfProcess {
public:
    WebView() : Object({&IID_ICoreWebView2}) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!settings) return E_POINTER;
        settings_->AddRef();
        *settings = settings_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) {
            if (record.navigations.empty()) {
                record.scripts_before_first_navigation = record.document_scripts.size();
                record.completions_before_first_navigation = record.script_completions;
            }
            record.navigations.emplace_back(uri);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* completed) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.document_scripts.emplace_back(script); });
        if (completed) {
            completed->AddRef();
            later([completed] {
                Runtime::instance().update([](Record& record) { ++record.script_completions; });
                completed->Invoke(S_OK, L"script");
                completed->Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* completed) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        const Plan& plan = Runtime::instance().plan;
        if (FAILED(plan.execute_call)) return plan.execute_call;
        const std::string text = platform::windows::to_utf8(script);
        Runtime::instance().update([&](Record& record) { record.executed_scripts.push_back(text); });
        if (completed) {
            completed->AddRef();
            later([completed, result = plan.execute_completion] {
                completed->Invoke(result, SUCCEEDED(result) ? L"null" : nullptr);
                completed->Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.request_filters.emplace_back(uri, context); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.resources, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.messages, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.navigations, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.new_windows, handler, token);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.process_failed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reload(void) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([](Record& record) { ++record.reloads; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }

private:
    ComRef<ICoreWebView2Settings> settings_ = make<ICoreWebView2Settings>(new Settings);
};

class Controller final : public Object<ICoreWebView2Controller2>, OfProcess {
public:
    Controller() : Object({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}) {
        Runtime::instance().webview = webview_.get();
    }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) {
            record.visible = visible;
            record.visibility.push_back(visible);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.bounds = bounds; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!webview) return E_POINTER;
        webview_->AddRef();
        *webview = webview_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.background = colour; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) {
            Runtime::instance().update([](Record& record) { ++record.focus_moves; });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR*) override { return E_NOTIMPL; }

private:
    ComRef<ICoreWebView2> webview_ = make<ICoreWebView2>(new WebView);
};

class ResourceResponse final : public Object<ICoreWebView2WebResourceResponse> {
public:
    explicit ResourceResponse(Response made)
        : Object({&IID_ICoreWebView2WebResourceResponse}), response(std::move(made)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

    Response response;
};

class ControllerOptions final : public Object<ICoreWebView2ControllerOptions3> {
public:
    ControllerOptions()
        : Object({&IID_ICoreWebView2ControllerOptions, &IID_ICoreWebView2ControllerOptions2,
                  &IID_ICoreWebView2ControllerOptions3}) {}
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
        background = colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR) override { return E_NOTIMPL; }

    std::optional<COREWEBVIEW2_COLOR> background;
};

// With the plan's controller_options, the environment of a runtime that has controller options
// (ICoreWebView2Environment10); without, one that knows only ICoreWebView2Environment.
std::vector<const IID*> environment_iids(bool controller_options) {
    std::vector<const IID*> all{
        &IID_ICoreWebView2Environment,  &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
        &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
        &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
        &IID_ICoreWebView2Environment10,
    };
    if (!controller_options) all.resize(1);
    return all;
}

class Environment final : public Object<ICoreWebView2Environment10>, OfProcess {
public:
    Environment() : Object(environment_iids(Runtime::instance().plan.controller_options)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) override {
        return request(parent, nullptr, completed);
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!options) return E_POINTER;
        *options = new ControllerOptions;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
        HWND parent, ICoreWebView2ControllerOptions* options,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) override {
        if (!options) return E_INVALIDARG;
        return request(parent, static_cast<ControllerOptions*>(options), completed);
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!response) return E_POINTER;
        Response made{status, reason ? reason : L"", headers ? headers : L"", {}};
        if (content) {
            char buffer[4096];
            ULONG read = 0;
            while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) made.body.append(buffer, read);
        }
        *response = new ResourceResponse(std::move(made));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, ICoreWebView2WebResourceRequest**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(ICoreWebView2ProcessInfosChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND, ICoreWebView2ContextMenuItem**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(HWND, ICoreWebView2ControllerOptions*, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override { return E_NOTIMPL; }

private:
    // The answer comes later, as the plan has it; E_ABORT when the window is gone by then.
    HRESULT request(HWND parent, ControllerOptions* options,
                    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!completed) return E_POINTER;
        Runtime& runtime = Runtime::instance();
        std::size_t index = 0;
        runtime.update([&](Record& record) {
            index = record.controller_requests++;
            record.parent = parent;
            if (options && options->background) record.options_background = options->background;
        });
        if (runtime.on_request) runtime.on_request("controller");
        const HRESULT planned = index < runtime.plan.controllers.size() ? runtime.plan.controllers[index] : S_OK;
        if (planned == E_PENDING) return S_OK;
        completed->AddRef();
        later([completed, parent, planned] {
            if (!IsWindow(parent)) {
                completed->Invoke(E_ABORT, nullptr);
            } else if (FAILED(planned)) {
                completed->Invoke(planned, nullptr);
            } else {
                auto controller = make<ICoreWebView2Controller>(new Controller);
                completed->Invoke(S_OK, controller.get());
            }
            completed->Release();
        });
        return S_OK;
    }
};

class ResourceRequest final : public Object<ICoreWebView2WebResourceRequest> {
public:
    explicit ResourceRequest(std::wstring uri) : Object({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

private:
    std::wstring uri_;
};

class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    explicit ResourceRequestedArgs(std::wstring uri)
        : Object({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
          request_(make<ICoreWebView2WebResourceRequest>(new ResourceRequest(std::move(uri)))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        if (!request) return E_POINTER;
        request_->AddRef();
        *request = request_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // Only responses the fake environment made can be read back.
        if (response) answer = static_cast<ResourceResponse*>(response)->response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override { return E_NOTIMPL; }

    std::optional<Response> answer;

private:
    ComRef<ICoreWebView2WebResourceRequest> request_;
};

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    MessageArgs(std::wstring source, std::wstring text)
        : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}), source_(std::move(source)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return out_string(source_, source); }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override { return out_string(text_, text); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }

private:
    std::wstring source_;
    std::wstring text_;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(std::wstring uri) : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancelled = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

    BOOL cancelled = FALSE;

private:
    std::wstring uri_;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::wstring uri) : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled_now) override {
        handled = handled_now;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

    BOOL handled = FALSE;

private:
    std::wstring uri_;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : Object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

SchemeRecord read_scheme(ICoreWebView2CustomSchemeRegistration& scheme) {
    SchemeRecord read;
    LPWSTR name = nullptr;
    scheme.get_SchemeName(&name);
    read.name = name ? name : L"";
    CoTaskMemFree(name);
    scheme.get_TreatAsSecure(&read.secure);
    scheme.get_HasAuthorityComponent(&read.authority);
    UINT32 count = 0;
    LPWSTR* origins = nullptr;
    if (SUCCEEDED(scheme.GetAllowedOrigins(&count, &origins))) {
        for (UINT32 i = 0; i < count; ++i) {
            read.origins.emplace_back(origins[i]);
            CoTaskMemFree(origins[i]);
        }
        CoTaskMemFree(origins);
    }
    return read;
}

}  // namespace

Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

framework::windows::EnvironmentFactory Runtime::factory() {
    return [this](const framework::windows::EnvironmentRequest& request) -> std::expected<void, std::string> {
        // As the runtime documents it: only a single-threaded apartment can have an environment.
        APTTYPE apartment{};
        APTTYPEQUALIFIER qualifier{};
        const HRESULT known = CoGetApartmentType(&apartment, &qualifier);
        if (FAILED(known)) return std::unexpected("the web view runtime cannot be started: " + framework::windows::hresult_text(known));
        if (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA) {
            return std::unexpected("the web view runtime cannot be started: " +
                                   framework::windows::hresult_text(RPC_E_CHANGED_MODE));
        }
        owner_thread = GetCurrentThreadId();
        std::wstring target;
        std::vector<SchemeRecord> schemes;
        LPWSTR version = nullptr;
        if (SUCCEEDED(request.options->get_TargetCompatibleBrowserVersion(&version)) && version) target = version;
        CoTaskMemFree(version);
        ComRef<ICoreWebView2EnvironmentOptions4> options4;
        if (SUCCEEDED(request.options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                                      reinterpret_cast<void**>(options4.put())))) {
            UINT32 count = 0;
            ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
            if (SUCCEEDED(options4->GetCustomSchemeRegistrations(&count, &registrations))) {
                for (UINT32 i = 0; i < count; ++i) {
                    schemes.push_back(read_scheme(*registrations[i]));
                    registrations[i]->Release();
                }
                CoTaskMemFree(registrations);
            }
        }
        std::size_t index = 0;
        update([&](Record& record) {
            index = record.environment_requests++;
            record.user_data_folder = request.user_data_folder.native();
            record.target_version = target;
            record.schemes = schemes;
            record.background_variable = wintest::environment(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
        });
        if (on_request) on_request("environment");
        const HRESULT planned = index < plan.environments.size() ? plan.environments[index] : S_OK;
        if (planned == E_PENDING) return {};
        auto* completed = request.completed;
        completed->AddRef();
        later([this, completed, planned] {
            if (FAILED(planned)) {
                completed->Invoke(planned, nullptr);
            } else {
                auto made = make<ICoreWebView2Environment>(new Environment);
                environment = made.get();
                completed->Invoke(S_OK, environment);
            }
            completed->Release();
        });
        return {};
    };
}

void Runtime::set_backend(framework::Backend* backend) { backend_ = backend; }

Record Runtime::record() {
    const std::lock_guard guard(lock_);
    return record_;
}

bool Runtime::wait_until(const std::function<bool(const Record&)>& ready, unsigned seconds) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(seconds), [&] { return ready(record_); });
}

void Runtime::on_main(const std::function<void()>& task) {
    std::promise<void> done;
    backend_->post_to_main([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

std::optional<Response> Runtime::request(const std::wstring& uri) {
    std::optional<Response> answer;
    on_main([&] {
        auto args = make(new ResourceRequestedArgs(uri));
        handlers.resources->Invoke(webview, args.get());
        answer = static_cast<ResourceRequestedArgs*>(args.get())->answer;
    });
    return answer;
}

void Runtime::post_message(const std::wstring& source, const std::wstring& text) {
    on_main([&] {
        auto args = make(new MessageArgs(source, text));
        handlers.messages->Invoke(webview, args.get());
    });
}

bool Runtime::navigation_cancelled(const std::wstring& uri) {
    BOOL cancelled = FALSE;
    on_main([&] {
        auto args = make(new NavigationArgs(uri));
        handlers.navigations->Invoke(webview, args.get());
        cancelled = static_cast<NavigationArgs*>(args.get())->cancelled;
    });
    return cancelled != FALSE;
}

bool Runtime::new_window_handled(const std::wstring& uri) {
    BOOL handled = FALSE;
    on_main([&] {
        auto args = make(new NewWindowArgs(uri));
        handlers.new_windows->Invoke(webview, args.get());
        handled = static_cast<NewWindowArgs*>(args.get())->handled;
    });
    return handled != FALSE;
}

void Runtime::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    on_main([&] {
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) ++browser_process;
        auto args = make<ICoreWebView2ProcessFailedEventArgs>(new ProcessFailedArgs(kind));
        handlers.process_failed->Invoke(webview, args.get());
    });
}

}  // namespace fake
