// The stand-in's environment, controller, web view and settings.
#include "fake_object.hpp"

#include "platform/windows_text.hpp"

namespace fake {
namespace {

// Holds the web view's settings. Each setter the backend uses is recorded in Record::settings
// under the setting's own name, so a test can check the value by name. Every getter, and every
// setting the backend never sets, answers E_NOTIMPL.
class Settings final : public Object<ICoreWebView2Settings3>, OfProcess {
public:
    // The listed IIDs are the interfaces this one object answers for. ICoreWebView2Settings3
    // derives from the first two, so a backend that asks for any of the three gets this same
    // object.
    Settings() : Object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3}) {}

    // Each setter goes through set(), which first applies the process check and then records the
    // value. A refused call therefore leaves Record::settings untouched.
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override { return set("IsScriptEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override { return set("IsWebMessageEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return set("IsStatusBarEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return set("AreDevToolsEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override { return set("AreDefaultContextMenusEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override { return set("AreHostObjectsAllowed", value); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override { return set("IsZoomControlEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override { return set("AreBrowserAcceleratorKeysEnabled", value); }
    // Getters are not backed by stored values, so the record is the only way to see what the
    // backend set.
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
    // Record::settings is a map, so repeated calls keep only the latest value. For example,
    // put_AreDevToolsEnabled(TRUE) followed by put_AreDevToolsEnabled(FALSE) leaves
    // settings["AreDevToolsEnabled"] == FALSE. The update runs under the runtime's lock and wakes
    // any test blocked in wait_until.
    HRESULT set(const char* name, BOOL value) {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.settings[name] = value; });
        return S_OK;
    }
};

// The page side of a controller. It records navigations, document scripts, executed scripts and
// request filters. It also stores the backend's event handlers in Runtime::handlers, which is
// where Runtime's page-event methods find them.
class WebView final : public Object<ICoreWebView2>, OfProcess {
public:
    WebView() : Object({&IID_ICoreWebView2}) {}

    // Every call hands out the same Settings object, made with this web view. The AddRef gives the
    // caller its own reference, which it must release.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!settings) return E_POINTER;
        settings_->AddRef();
        *settings = settings_.get();
        return S_OK;
    }
    // The first navigation also takes a snapshot. It records how many document scripts were added
    // and how many of their completions had been delivered by then. This lets a test tell whether
    // the backend waited for its scripts before navigating.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) {
            // The snapshot is taken only while navigations is still empty, so later navigations
            // never move it. For example, with 2 scripts added and 1 completion delivered before
            // the first Navigate, the snapshot reads 2 and 1 from then on.
            if (record.navigations.empty()) {
                record.scripts_before_first_navigation = record.document_scripts.size();
                record.completions_before_first_navigation = record.script_completions;
            }
            record.navigations.emplace_back(uri);
        });
        return S_OK;
    }
    // The script is recorded at once, but its completion is deferred through later(). A backend
    // that waits for the completion before navigating therefore shows up in
    // completions_before_first_navigation.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* completed) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.document_scripts.emplace_back(script); });
        if (completed) {
            // This reference keeps the handler alive until the deferred task runs. The task
            // releases it after Invoke.
            completed->AddRef();
            later([completed] {
                // The count is raised before Invoke, so a navigation the backend starts from
                // inside its handler already sees this completion counted.
                Runtime::instance().update([](Record& record) { ++record.script_completions; });
                completed->Invoke(S_OK, L"script");
                completed->Release();
            });
        }
        return S_OK;
    }
    // A planned call failure is returned before anything is recorded, so executed_scripts holds
    // only scripts whose call succeeded. The script is stored as UTF-8, as Record documents.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* completed) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        const Plan& plan = Runtime::instance().plan;
        if (FAILED(plan.execute_call)) return plan.execute_call;
        const std::string text = platform::windows::to_utf8(script);
        Runtime::instance().update([&](Record& record) { record.executed_scripts.push_back(text); });
        if (completed) {
            completed->AddRef();
            // The planned completion result is copied into the task when the call is made. A test
            // that changes plan.execute_completion afterwards does not affect completions already
            // queued.
            later([completed, result = plan.execute_completion] {
                // On success the handler gets the JSON text null as the script's result; on
                // failure it gets a null string.
                completed->Invoke(result, SUCCEEDED(result) ? L"null" : nullptr);
                completed->Release();
            });
        }
        return S_OK;
    }
    // Filters are appended in call order, duplicates included, each with its resource context.
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) { record.request_filters.emplace_back(uri, context); });
        return S_OK;
    }
    // keep() stores the handler in its slot in Runtime::handlers, which holds one handler per
    // event. Runtime's request() uses this slot to play a resource request on the main thread.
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
    // The stored handler is how Runtime::fail_process reports a failed process to the backend.
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return keep(process, Runtime::instance().handlers.process_failed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*) override { return E_NOTIMPL; }
    // A reload counts the call and nothing more: no navigation is recorded and no event is fired.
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
    // Each web view owns one Settings object for its whole lifetime. get_Settings hands out this
    // same object.
    ComRef<ICoreWebView2Settings> settings_ = make<ICoreWebView2Settings>(new Settings);
};

// A controller, made only when a planned controller request succeeds. Making one also makes its
// WebView. Bounds, visibility, background and programmatic focus moves go into the record, and
// each is first checked through admitted(process).
class Controller final : public Object<ICoreWebView2Controller2>, OfProcess {
public:
    Controller() : Object({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}) {
        // Runtime::webview always points at the web view of the controller made last. A second
        // successful controller request replaces the first one's web view there.
        Runtime::instance().webview = webview_.get();
    }

    // visible keeps only the latest value, while visibility keeps every call in order. For
    // example, TRUE, FALSE, TRUE leaves visible TRUE and visibility {TRUE, FALSE, TRUE}.
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        Runtime::instance().update([&](Record& record) {
            record.visible = visible;
            record.visibility.push_back(visible);
        });
        return S_OK;
    }
    // Only the latest bounds are kept. Before the first call the optional stays empty, so a test
    // can tell "never set" apart from a zero rectangle.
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
    // This is the ICoreWebView2Controller2 path for the background colour, recorded in
    // Record::background. A colour set through controller options is kept separately, in
    // options_background.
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
    // Only programmatic focus moves are counted. Every other reason succeeds without touching the
    // record.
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
    // Closing is not implemented. The controller's life here ends only through its references or a
    // failed browser process.
    HRESULT STDMETHODCALLTYPE Close(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR*) override { return E_NOTIMPL; }

private:
    // The web view is made together with the controller, so get_CoreWebView2 never has to make
    // one.
    ComRef<ICoreWebView2> webview_ = make<ICoreWebView2>(new WebView);
};

// Options the backend fills in before asking for a controller with them. This class has no process
// check, and its setter writes only to its own member, not to the record.
class ControllerOptions final : public Object<ICoreWebView2ControllerOptions3> {
public:
    ControllerOptions()
        : Object({&IID_ICoreWebView2ControllerOptions, &IID_ICoreWebView2ControllerOptions2,
                  &IID_ICoreWebView2ControllerOptions3}) {}
    // The colour stays in this object. It reaches Record::options_background only when a
    // controller is requested with these options.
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

    // The colour stays empty until put_DefaultBackgroundColor is called. Environment::request
    // copies it into the record only when a value is present.
    std::optional<COREWEBVIEW2_COLOR> background;
};

// With the plan's controller_options, the environment of a runtime that has controller options
// (ICoreWebView2Environment10); without, one that knows only ICoreWebView2Environment.
std::vector<const IID*> environment_iids(bool controller_options) {
    // The list runs from the base interface up to ICoreWebView2Environment10, which is the first
    // one listed that offers controller options.
    std::vector<const IID*> all{
        &IID_ICoreWebView2Environment,  &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
        &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
        &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
        &IID_ICoreWebView2Environment10,
    };
    // Without controller options only the base IID remains. This environment then answers for
    // ICoreWebView2Environment alone, and the backend must fall back to
    // CreateCoreWebView2Controller.
    if (!controller_options) all.resize(1);
    return all;
}

// The fake's environment, the root that makes controller options, controllers and resource
// responses. Both controller paths share request(), so counting, planning and delivery work the
// same way whether or not options are used.
class Environment final : public Object<ICoreWebView2Environment10>, OfProcess {
public:
    // The plan is read when the environment is made. A test must set controller_options before the
    // backend asks for the environment.
    Environment() : Object(environment_iids(Runtime::instance().plan.controller_options)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) override {
        // Without options the record's options_background stays as it was.
        return request(parent, nullptr, completed);
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
        // The options object is returned with no AddRef here, so its starting reference is the one
        // handed to the caller.
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!options) return E_POINTER;
        *options = new ControllerOptions;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
        HWND parent, ICoreWebView2ControllerOptions* options,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) override {
        // A null options pointer is refused before anything is recorded, so it does not count as a
        // controller request.
        if (!options) return E_INVALIDARG;
        // The cast relies on the options having come from CreateCoreWebView2ControllerOptions on
        // this environment.
        return request(parent, static_cast<ControllerOptions*>(options), completed);
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!response) return E_POINTER;
        // Null reason or headers become empty strings, so Response always holds valid strings. The
        // body starts empty.
        Response made{status, reason ? reason : L"", headers ? headers : L"", {}};
        // A null stream leaves the body empty. Otherwise the stream is read in chunks of up to
        // 4096 bytes until a read fails or returns no bytes. Each chunk is appended, so a body of
        // 10000 bytes takes three reads plus a final empty one.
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
        // The process check comes first, so a refused call is neither counted nor planned, and
        // on_request is not told of it.
        if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
        if (!completed) return E_POINTER;
        Runtime& runtime = Runtime::instance();
        std::size_t index = 0;
        // The index is taken and increased under the lock, so each request gets its own position
        // in plan.controllers. The parent recorded is always that of the latest request.
        runtime.update([&](Record& record) {
            index = record.controller_requests++;
            record.parent = parent;
            if (options && options->background) record.options_background = options->background;
        });
        // on_request runs outside the lock on the main thread, after the request is counted. A
        // test's hook can therefore read the record, or destroy the parent window before the
        // answer arrives.
        if (runtime.on_request) runtime.on_request("controller");
        // Requests beyond the plan succeed. For example, with plan.controllers {E_FAIL}, the first
        // request, at index 0, fails with E_FAIL, and the second, at index 1, gets S_OK.
        const HRESULT planned = index < runtime.plan.controllers.size() ? runtime.plan.controllers[index] : S_OK;
        // E_PENDING leaves the request unanswered. The handler is never referenced or invoked,
        // although the call itself still returns S_OK.
        if (planned == E_PENDING) return S_OK;
        completed->AddRef();
        // The window is checked when the deferred answer runs, not when the request is made. A
        // window destroyed in between gets E_ABORT whatever the plan said, and that check comes
        // ahead of a planned failure.
        later([completed, parent, planned] {
            if (!IsWindow(parent)) {
                completed->Invoke(E_ABORT, nullptr);
            } else if (FAILED(planned)) {
                completed->Invoke(planned, nullptr);
            } else {
                // The controller is made only on success, so Runtime::webview changes only then.
                // The local reference is dropped after Invoke, so the handler keeps the controller
                // alive only if it adds a reference of its own.
                auto controller = make<ICoreWebView2Controller>(new Controller);
                completed->Invoke(S_OK, controller.get());
            }
            // This releases the reference taken above, on every one of the three outcomes.
            completed->Release();
        });
        return S_OK;
    }
};

}  // namespace

// The only way out of this file: each call makes a new Environment, which reads the plan's
// controller_options when it is made.
ComRef<ICoreWebView2Environment> make_environment() { return make<ICoreWebView2Environment>(new Environment); }

}  // namespace fake
