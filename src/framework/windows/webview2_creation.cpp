/*
 * Creates the WebView2 environment and controllers, waiting for the runtime's asynchronous answers
 * with a time bound. Each request gives the runtime a handler that writes into an Outcome held by
 * shared pointer. wait_for then runs the thread's messages until that Outcome is done, the bound
 * passes or a quit message arrives. create_environment turns every failure into text, while
 * request_controller returns the result, the controller and how the wait ended.
 */
#include "framework/windows/webview2_creation.hpp"

#include <memory>

#include "framework/windows/com_handler.hpp"
#include "framework/windows/webview2_options.hpp"

namespace framework::windows {
namespace {

// What an asynchronous call of the runtime reported, shared with its handler, which may still be
// called after the waiting is over.
template <class T>
struct Outcome {
    bool done = false;
    HRESULT result = E_PENDING;
    ComRef<T> value;

    // The runtime only lends the pointer for the call, so AddRef first and adopt that reference.
    // S_OK tells the runtime the handler succeeded.
    HRESULT record(HRESULT reported, T* given) {
        result = reported;
        if (given) {
            given->AddRef();
            value = ComRef<T>::adopt(given);
        }
        done = true;
        return S_OK;
    }
};

// The runtime reads this once, when its browser process starts, and paints the colour from the
// first frame of every web view (alpha first, in hexadecimal).
constexpr wchar_t BACKGROUND_VARIABLE[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
constexpr wchar_t BACKGROUND_VALUE[] = L"FF0F1117";

}  // namespace

// The request names what was asked for, such as "its environment".
std::string not_answered(std::string_view request) {
    return "the web view runtime did not answer within " + std::to_string(ANSWER_BOUND.count()) +
           " seconds when asked for " + std::string(request);
}

Waited wait_for(const bool& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    MSG message;
    while (!done) {
        // Done is rechecked after each dispatch, since a dispatched message may run the completion
        // handler.
        while (!done && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit message is posted again so that the main loop still ends.
                PostQuitMessage(static_cast<int>(message.wParam));
                return Waited::ended;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Duration_cast truncates, so with half a millisecond left, left is 0 and the wait has
        // timed out.
        if (left.count() <= 0) return Waited::timed_out;
        // The added millisecond keeps a truncated remainder from waking just before the deadline
        // and looping once more. New input or the timeout ends the sleep.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()) + 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return Waited::done;
}

std::expected<ComRef<ICoreWebView2Environment>, std::string> create_environment(
    const EnvironmentFactory& factory, const std::filesystem::path& data_dir) {
    // Runtimes without controller options take the background only from here, and every one
    // takes it here before its first frame.
    SetEnvironmentVariableW(BACKGROUND_VARIABLE, BACKGROUND_VALUE);

    // Shared with the handler, so a late answer after a timeout still writes into live memory.
    auto outcome = std::make_shared<Outcome<ICoreWebView2Environment>>();
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [outcome](HRESULT result, ICoreWebView2Environment* environment) { return outcome->record(result, environment); });
    const auto options = make_environment_options();
    if (auto started = factory({data_dir, options.get(), completed.get()}); !started) {
        return std::unexpected(started.error());
    }
    switch (wait_for(outcome->done, ANSWER_BOUND)) {
    case Waited::done:
        break;
    case Waited::timed_out:
        return std::unexpected(not_answered("its environment"));
    case Waited::ended:
        return std::unexpected("the program was ended while the web view runtime started");
    }
    // Success without an environment still counts as a failure.
    if (FAILED(outcome->result) || !outcome->value) {
        return std::unexpected("the web view runtime cannot be started: " + hresult_text(outcome->result));
    }
    return outcome->value;
}

ControllerAnswer request_controller(ICoreWebView2Environment& environment, HWND window) {
    auto outcome = std::make_shared<Outcome<ICoreWebView2Controller>>();
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [outcome](HRESULT result, ICoreWebView2Controller* controller) { return outcome->record(result, controller); });

    ComRef<ICoreWebView2Environment10> with_options;
    // On failure with_options stays empty and the plain creation below is used.
    environment.QueryInterface(IID_ICoreWebView2Environment10, reinterpret_cast<void**>(with_options.put()));
    ComRef<ICoreWebView2ControllerOptions> options;
    HRESULT asked;
    if (with_options && SUCCEEDED(with_options->CreateCoreWebView2ControllerOptions(options.put())) && options) {
        // Older runtimes have options without a background; the environment's default serves then.
        if (const auto coloured = options.query<ICoreWebView2ControllerOptions3>(IID_ICoreWebView2ControllerOptions3)) {
            coloured->put_DefaultBackgroundColor(PAGE_BACKGROUND);
        }
        asked = with_options->CreateCoreWebView2ControllerWithOptions(window, options.get(), completed.get());
    } else {
        asked = environment.CreateCoreWebView2Controller(window, completed.get());
    }
    // Refused at once: no wait took place, so it is reported as done.
    if (FAILED(asked)) return {asked, {}, Waited::done};
    const Waited waited = wait_for(outcome->done, ANSWER_BOUND);
    // E_PENDING marks that no answer arrived; waited tells whether time ran out or the program
    // ended.
    if (waited != Waited::done) return {E_PENDING, {}, waited};
    // Success without a controller becomes E_POINTER, so callers need test only the result.
    if (SUCCEEDED(outcome->result) && !outcome->value) return {E_POINTER, {}, waited};
    return {outcome->result, outcome->value, waited};
}

}  // namespace framework::windows
