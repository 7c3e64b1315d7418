/*
 * Applies a window's configuration to a web view's settings in one pass and reports, by name, the
 * first setting the runtime refused.
 */
#include "framework/windows/webview2_settings.hpp"

#include <utility>

#include "framework/windows/com_ref.hpp"
#include "framework/windows/webview2_environment.hpp"

namespace framework::windows {

std::expected<void, std::string> apply_settings(ICoreWebView2& webview, const WindowConfig& config) {
    ComRef<ICoreWebView2Settings> settings;
    if (const HRESULT got = webview.get_Settings(settings.put()); FAILED(got)) {
        return std::unexpected("the web view has no settings: " + hresult_text(got));
    }
    // Without ICoreWebView2Settings3 the window fails outright rather than keeping the browser's
    // accelerator keys.
    const auto accelerators = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
    if (!accelerators) return std::unexpected("the web view runtime is too old: it cannot turn its accelerator keys off");

    const auto on = [](bool value) -> BOOL { return value ? TRUE : FALSE; };
    // Every put runs while the array is built, in the listed order, so all are attempted before
    // any result is checked. Scripts stay on unless the config disables them; developer tools stay
    // off when the config leaves them unset.
    const std::pair<const char*, HRESULT> results[] = {
        {"IsScriptEnabled", settings->put_IsScriptEnabled(on(!config.javascript_disabled))},
        {"AreDevToolsEnabled", settings->put_AreDevToolsEnabled(on(config.devtools.value_or(false)))},
        {"AreDefaultContextMenusEnabled", settings->put_AreDefaultContextMenusEnabled(FALSE)},
        {"IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE)},
        {"IsZoomControlEnabled", settings->put_IsZoomControlEnabled(on(config.zoom_hotkeys_enabled))},
        {"IsWebMessageEnabled", settings->put_IsWebMessageEnabled(TRUE)},
        {"AreHostObjectsAllowed", settings->put_AreHostObjectsAllowed(FALSE)},
        {"AreBrowserAcceleratorKeysEnabled", accelerators->put_AreBrowserAcceleratorKeysEnabled(FALSE)},
    };
    // Only the first refused setting is reported, even when several failed.
    for (const auto& [setting, result] : results) {
        if (FAILED(result)) {
            return std::unexpected(std::string("the web view refused the setting ") + setting + ": " +
                                   hresult_text(result));
        }
    }
    // Every setting was accepted.
    return {};
}

}  // namespace framework::windows
