#pragma once
// The web view's settings for a window: what the page needs on, everything else a browser would
// offer off (developer tools unless the window asks for them, the default context menus, the
// status bar, zoom unless the window has zoom keys, the browser's accelerator keys, host objects).

#include <windows.h>

#include "WebView2.h"

#include <expected>
#include <string>

#include "framework/app_context.hpp"

namespace framework::windows {

std::expected<void, std::string> apply_settings(ICoreWebView2& webview, const WindowConfig& config);

}  // namespace framework::windows
