#pragma once
// The options the web view's environment is created with: the runtime version the SDK was made
// for, and the program's own scheme registered so that its pages have an origin of their own,
// app://localhost, secure, which no network page can have.

#include <windows.h>

#include "WebView2.h"

#include <string>

#include "framework/windows/com_ref.hpp"

namespace framework::windows {

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options();

// A copy of `text` in memory from CoTaskMemAlloc, as COM hands out strings; null when out of memory.
LPWSTR co_task_string(std::wstring_view text);

}  // namespace framework::windows
