#pragma once
// The one seam between the WebView2 backend and the web view runtime: how the environment is
// created. The program creates it through the carried loader; a test creates one of its own that
// stands in for the runtime behind the SDK's interfaces.

#include <windows.h>

#include "WebView2.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/backend.hpp"

namespace framework::windows {

struct EnvironmentRequest {
    std::filesystem::path user_data_folder;
    ICoreWebView2EnvironmentOptions* options;
    // Gets the environment, or why there is none, on the calling (main) thread.
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed;
};

// Starts creating the environment. An error says why it could not even start; the handler is
// then never called.
using EnvironmentFactory = std::function<std::expected<void, std::string>(const EnvironmentRequest&)>;

// The environment through the loader the program carries, written into the user data folder.
EnvironmentFactory loader_environment_factory();

// The framework's backend on WebView2, its environment made by `factory`.
std::unique_ptr<Backend> make_webview2_backend(EnvironmentFactory factory);

// "<the system's text> (os error N)" for an HRESULT that carries a system error code, otherwise
// the system's text, when it has one, and the HRESULT in hexadecimal.
std::string hresult_text(HRESULT result);

}  // namespace framework::windows
