#pragma once
// Answers the web view's requests for the program's own origin (app://localhost) from the asset
// provider: the content with its type set explicitly, or 404 for a path the provider does not
// have. No content-security policy is sent.

#include <windows.h>

#include "WebView2.h"

#include "framework/asset_provider.hpp"

namespace framework::windows {

// The filter under which the web view reports these requests.
inline constexpr wchar_t APP_REQUEST_FILTER[] = L"app://*";

// Puts the answer into `args`. Requests that are not for the own origin get 404 too.
HRESULT answer_app_request(ICoreWebView2Environment& environment, const AssetProvider* assets,
                           ICoreWebView2WebResourceRequestedEventArgs& args);

}  // namespace framework::windows
