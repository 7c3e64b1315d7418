#pragma once
// What a new web view gets before its first navigation: the page's background, its settings, the
// backend's event handlers and the page scripts, all taken by the runtime when this returns.
//
// Thread rules: main thread only; the handlers are called there.

#include <windows.h>

#include "WebView2.h"

#include <expected>
#include <functional>
#include <string>

#include "framework/backend.hpp"

namespace framework::windows {

struct ViewHandlers {
    // Answers a request for the program's own origin.
    std::function<HRESULT(ICoreWebView2WebResourceRequestedEventArgs& args)> on_request;
    // A text the top document posted, and that document's address.
    std::function<void(std::string text, std::string address)> on_message;
    // A process of the web view `sender` failed.
    std::function<void(ICoreWebView2* sender, COREWEBVIEW2_PROCESS_FAILED_KIND kind)> on_process_failed;
};

// Navigations away from the own origin are cancelled and new-window requests handled without a
// window; the message port script comes first, then the start scripts, each run in the top
// document only. Waits (bounded) until the runtime has taken every script.
std::expected<void, std::string> prepare_view(ICoreWebView2Controller& controller, ICoreWebView2& webview,
                                              const WindowSetup& setup, ViewHandlers handlers);

}  // namespace framework::windows
