/*
 * Implements the fake WebView2 runtime that the backend's tests drive. Its factory checks the
 * caller's apartment, records what the backend asked for, and answers later from the message loop
 * as the plan says. Its event methods run on the backend's main thread: each builds an argument
 * object, invokes the handler stored in handlers, and copies the handler's answer out before the
 * object is released. The factory must have run, and make_platform_backend must have set the
 * backend, before any event is raised, since these methods use owner_thread, webview, handlers and
 * backend_.
 */
#include "fake_runtime.hpp"

#include <future>

#include "fake_object.hpp"
#include "test_support.hpp"

namespace fake {
namespace {

// Only the URI can be read; every other property returns E_NOTIMPL.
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
    // Holds the request it hands out; get_Request adds a reference for the caller, since the
    // caller owns the pointer it receives.
    explicit ResourceRequestedArgs(std::wstring uri)
        : Object({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
          request_(make<ICoreWebView2WebResourceRequest>(new ResourceRequest(std::move(uri)))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        if (!request) return E_POINTER;
        request_->AddRef();
        *request = request_.get();
        return S_OK;
    }
    // A null response leaves answer unset, so request() then returns nullopt.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // Only responses the fake environment made can be read back.
        if (response) answer = static_cast<ResourceResponse*>(response)->response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override { return E_NOTIMPL; }

    // Set by put_Response; request() copies it out after the handler returns.
    std::optional<Response> answer;

private:
    ComRef<ICoreWebView2WebResourceRequest> request_;
};

// A string in the form the page's JSON.stringify gives it: controls and lone surrogates escaped,
// everything else as it is.
std::wstring json_string(const std::wstring& text) {
    std::wstring json = L"\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        // A high unit is paired only when a low unit follows it, and a low unit only when a high
        // one comes before it.
        const bool paired_high = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const bool paired_low = low && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        if (c == L'"' || c == L'\\') {
            json += L'\\';
            json += c;
        } else if (c == L'\n') {
            json += L"\\n";
        } else if (c < 0x20 || (high && !paired_high) || (low && !paired_low)) {
            json += L"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) json += L"0123456789abcdef"[(c >> shift) & 0xF];
        } else {
            json += c;
        }
    }
    return json + L"\"";
}

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    MessageArgs(std::wstring source, std::wstring text)
        : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}), source_(std::move(source)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return out_string(source_, source); }
    // The whole text, NULs included, in a string that has no length of its own: a reader sees
    // it up to the first NUL, as the runtime's string form gives it.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override { return out_string(text_, text); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return out_string(json_string(text_), json); }

private:
    std::wstring source_;
    std::wstring text_;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(std::wstring uri) : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_string(uri_, uri); }
    // Records the handler's choice, which navigation_cancelled reads after the handler returns.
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
    // Records the handler's choice, which new_window_handled reads after the handler returns.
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

// Copies one scheme registration into a SchemeRecord, freeing each string it hands out. A null
// name is stored as an empty name, and origins are read only if GetAllowedOrigins succeeds.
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
            // Each origin is copied before its string is freed, and the array itself is freed
            // after the loop.
            read.origins.emplace_back(origins[i]);
            CoTaskMemFree(origins[i]);
        }
        CoTaskMemFree(origins);
    }
    return read;
}

}  // namespace

// One runtime per test program, made on first use and shared by the backend's factory and the
// tests.
Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

// The factory refuses a caller outside a single-threaded apartment with the text of
// RPC_E_CHANGED_MODE and makes no record. Otherwise it takes the calling thread as owner, reads
// the target version and, where ICoreWebView2EnvironmentOptions4 is supported, the custom scheme
// registrations, and records them under the lock.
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
        // Set before any fake object exists, so admitted() checks every later call against the
        // thread that asked for the environment.
        owner_thread = GetCurrentThreadId();
        std::wstring target;
        std::vector<SchemeRecord> schemes;
        LPWSTR version = nullptr;
        // target stays unset if the getter fails or gives no string.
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
                    // Each registration is released after reading, because the array hands each
                    // one out with a reference.
                    registrations[i]->Release();
                }
                CoTaskMemFree(registrations);
            }
        }
        std::size_t index = 0;
        update([&](Record& record) {
            // The request's index is the count before it, starting at 0, and picks its entry in
            // the plan.
            index = record.environment_requests++;
            record.user_data_folder = request.user_data_folder.native();
            record.target_version = target;
            record.schemes = schemes;
            // Records the background-colour variable as it stands in the process when the factory
            // runs.
            record.background_variable = wintest::environment(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
        });
        // on_request, if set, is told of the request after it has been recorded.
        if (on_request) on_request("environment");
        // plan.environments gives the outcome of each request in order, and requests past its end
        // succeed. Example: with a plan of {E_FAIL}, the first request fails and the second makes
        // an environment. E_PENDING never answers, so the backend keeps waiting.
        const HRESULT planned = index < plan.environments.size() ? plan.environments[index] : S_OK;
        if (planned == E_PENDING) return {};
        auto* completed = request.completed;
        // The extra reference keeps the completion handler alive until the deferred task has
        // invoked it and released it.
        completed->AddRef();
        // Runs from the message loop through later(), so the backend receives its result only
        // after the factory has returned. environment keeps only a raw pointer, and made gives up
        // its own reference when the task ends.
        later([this, completed, planned] {
            if (FAILED(planned)) {
                completed->Invoke(planned, nullptr);
            } else {
                auto made = make_environment();
                environment = made.get();
                completed->Invoke(S_OK, environment);
            }
            completed->Release();
        });
        return {};
    };
}

// on_main posts tasks through this backend.
void Runtime::set_backend(framework::Backend* backend) { backend_ = backend; }

// Returns a copy taken under the lock, so a test can read it while the main thread changes the
// record.
Record Runtime::record() {
    const std::lock_guard guard(lock_);
    return record_;
}

// Waits up to seconds for ready to hold on the record, testing it again each time changed_ wakes
// the wait; false means the time ran out.
bool Runtime::wait_until(const std::function<bool(const Record&)>& ready, unsigned seconds) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(seconds), [&] { return ready(record_); });
}

// Posts task to the backend's main thread and blocks until it has run. Because this call waits,
// the references the task captures from the caller stay valid while it runs.
void Runtime::on_main(const std::function<void()>& task) {
    std::promise<void> done;
    backend_->post_to_main([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

// Raises a resource request for uri and returns the response the handler put, or nullopt if it put
// none.
std::optional<Response> Runtime::request(const std::wstring& uri) {
    std::optional<Response> answer;
    on_main([&] {
        auto args = make(new ResourceRequestedArgs(uri));
        handlers.resources->Invoke(webview, args.get());
        // The downcast holds because args was made as ResourceRequestedArgs just above.
        answer = static_cast<ResourceRequestedArgs*>(args.get())->answer;
    });
    return answer;
}

// Raises a web message with source as its source and text as its content, and waits for the
// handler.
void Runtime::post_message(const std::wstring& source, const std::wstring& text) {
    on_main([&] {
        auto args = make(new MessageArgs(source, text));
        handlers.messages->Invoke(webview, args.get());
    });
}

// Raises a navigation start for uri and reports whether the handler cancelled it.
bool Runtime::navigation_cancelled(const std::wstring& uri) {
    BOOL cancelled = FALSE;
    on_main([&] {
        auto args = make(new NavigationArgs(uri));
        handlers.navigations->Invoke(webview, args.get());
        cancelled = static_cast<NavigationArgs*>(args.get())->cancelled;
    });
    return cancelled != FALSE;
}

// Raises a new-window request for uri and reports whether the handler marked it handled.
bool Runtime::new_window_handled(const std::wstring& uri) {
    BOOL handled = FALSE;
    on_main([&] {
        auto args = make(new NewWindowArgs(uri));
        handlers.new_windows->Invoke(webview, args.get());
        handled = static_cast<NewWindowArgs*>(args.get())->handled;
    });
    return handled != FALSE;
}

// A browser-process exit first moves browser_process on, so admitted() refuses objects made for
// the old process from then on, while objects made afterwards take the new number. Other kinds
// leave the number as it is.
void Runtime::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    on_main([&] {
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) ++browser_process;
        auto args = make<ICoreWebView2ProcessFailedEventArgs>(new ProcessFailedArgs(kind));
        handlers.process_failed->Invoke(webview, args.get());
    });
}

}  // namespace fake

// The program's backend in a test program: the WebView2 backend on this runtime.
namespace framework {

// Builds the WebView2 backend on the fake runtime's factory and registers it with the runtime, so
// on_main can reach the backend's main thread.
std::unique_ptr<Backend> make_platform_backend() {
    auto backend = windows::make_webview2_backend(fake::Runtime::instance().factory());
    fake::Runtime::instance().set_backend(backend.get());
    return backend;
}

}  // namespace framework
