#pragma once
// The web view's loader, which finds the installed runtime and starts it. The program carries the
// SDK's x64 loader inside itself, so that the wizard stays one file: it is written into the
// program's per-user data folder under a name of its own content, checked against the SHA-256 of
// the copy carried, and loaded by its full path, never by bare name from the program's own
// folder (usually Downloads).

#include <windows.h>

#include "WebView2.h"

#include <expected>
#include <filesystem>
#include <string>

namespace framework::windows {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

// The carried loader's file inside `folder`: "WebView2Loader-<the first 16 hex digits of its
// SHA-256>.dll", so that programs carrying different loaders never write or hold the same file.
std::expected<std::filesystem::path, std::string> loader_path(const std::filesystem::path& folder);

// Writes the carried loader into `folder` unless its file there holds it already, loads it from
// there and returns its environment entry point. Another copy of the program writing or holding
// the same file at the same time is no failure; a file that another program holds open without
// sharing is ("in use by another program"). The loader stays loaded for the life of the process.
std::expected<CreateEnvironmentFunction, std::string> load_webview2_loader(const std::filesystem::path& folder);

}  // namespace framework::windows
