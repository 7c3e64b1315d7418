#pragma once
// Making the web view's environment and its controllers: the runtime answers each request later,
// on the main thread through its message queue, and the backend waits for the answer in a message
// loop of its own, bounded, so that a runtime that never answers ends in an error.
//
// Thread rules: main thread only, in a single-threaded apartment.

#include <windows.h>

#include "WebView2.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "framework/windows/com_ref.hpp"
#include "framework/windows/webview2_environment.hpp"

namespace framework::windows {

// How long the runtime may take to answer a request for the environment, a controller or an
// added script.
inline constexpr std::chrono::seconds ANSWER_BOUND{30};

// The page's background, #0f1117, under every web view before and behind its page.
inline constexpr COREWEBVIEW2_COLOR PAGE_BACKGROUND{255, 0x0f, 0x11, 0x17};

enum class Waited { done, timed_out, ended };

// Runs the thread's messages until `done` or until `bound` has passed. `ended` when the loop was
// told to end first (the quit message is put back for the main loop).
Waited wait_for(const bool& done, std::chrono::milliseconds bound);

// The environment on the program's data folder, with the page's background as the runtime's
// default for every web view made in it.
std::expected<ComRef<ICoreWebView2Environment>, std::string> create_environment(
    const EnvironmentFactory& factory, const std::filesystem::path& data_dir);

// What one request for a controller came to: the controller, or the failure the runtime reported
// (E_ABORT when the window was destroyed first; HRESULT_FROM_WIN32(ERROR_INVALID_STATE) when the
// environment no longer serves), or no answer within the bound.
struct ControllerAnswer {
    HRESULT result = E_PENDING;
    ComRef<ICoreWebView2Controller> controller;
    Waited waited = Waited::done;
};

// Asks once for a controller in `window`, its background the page's from the first frame where
// the runtime takes controller options (ICoreWebView2Environment10 and
// ICoreWebView2ControllerOptions3), otherwise as the environment's default.
ControllerAnswer request_controller(ICoreWebView2Environment& environment, HWND window);

// The error for a request that found no answer within the bound.
std::string not_answered(std::string_view request);

}  // namespace framework::windows
