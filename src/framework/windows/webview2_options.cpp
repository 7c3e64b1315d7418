/*
 * Implements, as COM objects, the options the runtime reads when the environment is created, and
 * the single custom scheme registration they carry. EnvironmentOptions keeps browser arguments,
 * language, target version and the single-sign-on flag as plain fields behind getters and setters.
 * Strings go out as CoTaskMemAlloc copies that the caller frees. The options own one
 * SchemeRegistration, made in their constructor, and hand it out as the only registration, with a
 * fresh reference per call. make_environment_options returns the options object, adopting the
 * reference that `new` gives.
 */
#include "framework/windows/webview2_options.hpp"

#include <cstring>
#include <vector>

#include "framework/app_scheme.hpp"
#include "framework/windows/com_object.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

// Fails with E_OUTOFMEMORY, leaving *out null, when the copy cannot be made.
HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = co_task_string(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The app scheme: secure (so that the page may use what secure contexts may), with an authority
// ("localhost"), and requests to it allowed from its own origin only.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
public:
    SchemeRegistration() : ComObject({&IID_ICoreWebView2CustomSchemeRegistration}) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(scheme_, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override { return get(secure_, secure); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override { return put(secure_, secure); }
    // *count is raised only as each copy is stored, so it always equals the number of filled
    // entries in the returned array.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * origins_.size()));
        if (!*origins) return E_OUTOFMEMORY;
        for (const std::wstring& origin : origins_) {
            LPWSTR copy = co_task_string(origin);
            if (!copy) return E_OUTOFMEMORY;
            (*origins)[(*count)++] = copy;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        // A null array is accepted only with a count of 0, which clears the origins.
        if (count && !origins) return E_POINTER;
        // Replaces the whole list, copying each string.
        origins_.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override { return get(authority_, has); }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override { return put(authority_, has); }

private:
    static HRESULT get(BOOL value, BOOL* out) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // Every flag setter takes any value and succeeds.
    static HRESULT put(BOOL& value, BOOL in) {
        value = in;
        return S_OK;
    }
    ~SchemeRegistration() override = default;

    // Defaults: the app scheme, treated as secure, with an authority, and only the app origin
    // allowed.
    std::wstring scheme_ = platform::windows::to_wide(APP_SCHEME);
    BOOL secure_ = TRUE;
    BOOL authority_ = TRUE;
    std::vector<std::wstring> origins_{platform::windows::to_wide(APP_ORIGIN)};
};

class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
    // adopt takes the reference from `new`, so these options hold the registration's only
    // reference until one is handed out.
    EnvironmentOptions()
        : ComObject({&IID_ICoreWebView2EnvironmentOptions, &IID_ICoreWebView2EnvironmentOptions4}),
          scheme_(ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return put(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return put(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    // The array is the caller's to free, and so is the reference in it.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!*registrations) return E_OUTOFMEMORY;
        // AddRef gives the caller its own reference to release, while scheme_ keeps the options'
        // one.
        scheme_->AddRef();
        (*registrations)[0] = scheme_.get();
        *count = 1;
        return S_OK;
    }
    // The program registers its scheme itself; nothing else may.
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }

private:
    // A null string is stored as empty, so the getters never have a null to copy.
    static HRESULT put(std::wstring& field, LPCWSTR value) {
        field = value ? value : L"";
        return S_OK;
    }
    ~EnvironmentOptions() override = default;

    std::wstring arguments_;
    std::wstring language_;
    // Set at build time, before the runtime can write any other value.
    std::wstring target_version_ = STELVANE_WEBVIEW2_TARGET_VERSION;
    BOOL single_sign_on_ = FALSE;
    ComRef<ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

// Copies exactly text.size() units and then writes the terminator, so a view that is not itself
// terminated is copied correctly; "ab" takes three wide characters.
LPWSTR co_task_string(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

// The runtime gets the object with the one reference adopted here.
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options() {
    return ComRef<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions);
}

}  // namespace framework::windows
