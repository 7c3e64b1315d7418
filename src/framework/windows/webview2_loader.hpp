#pragma once
// The web view's loader, which finds the installed runtime and starts it. The program carries the
// SDK's x64 loader inside itself, so that the wizard stays one file: it is written into the
// program's per-user data folder, checked against the SHA-256 of the copy carried, and loaded by
// its full path, never by bare name from the program's own folder (usually Downloads).

#include <windows.h>

#include "WebView2.h"

#include <expected>
#include <filesystem>
#include <string>

namespace framework::windows {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

// The loader's file name inside `folder`.
std::filesystem::path loader_path(const std::filesystem::path& folder);

// Writes the carried loader into `folder` unless a file with its digest is there already, loads
// it from there and returns its environment entry point. The loader stays loaded for the life of
// the process.
std::expected<CreateEnvironmentFunction, std::string> load_webview2_loader(const std::filesystem::path& folder);

}  // namespace framework::windows
