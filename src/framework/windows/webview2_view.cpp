/*
 * Readies a newly created web view for a window: background colour, settings, event handlers, then
 * page scripts, stopping at the first failure. The event handlers route app-scheme resource
 * requests and page messages to the ViewHandlers copy each lambda captures, and cancel navigation
 * to any address that is not an own page. They also swallow new-window requests and pass process
 * failures on. Page messages are read in their JSON form and decoded here. Scripts are added
 * asynchronously, and the call waits through wait_for, bounded by ANSWER_BOUND, until every
 * completion has come in.
 */
#include "framework/windows/webview2_view.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/app_scheme.hpp"
#include "framework/windows/com_handler.hpp"
#include "framework/windows/message_port_script.hpp"
#include "framework/windows/webview2_creation.hpp"
#include "framework/windows/webview2_resources.hpp"
#include "framework/windows/webview2_settings.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

// This web view runs document-created scripts in every frame; the framework's run in the top one.
std::wstring top_frame_only(std::string_view script) {
    // A script "f();" becomes "if (window === window.top) {\nf();\n}"; the line breaks keep a
    // trailing line comment in the script from swallowing the closing brace.
    std::string guarded = "if (window === window.top) {\n";
    guarded += script;
    guarded += "\n}";
    return to_wide(guarded);
}

// Frees the runtime's string even when it is null, which CoTaskMemFree accepts.
std::string take_string(LPWSTR text) {
    std::string utf8 = text ? to_utf8(text) : std::string();
    CoTaskMemFree(text);
    return utf8;
}

int hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The text of a message in its JSON form, a JSON string literal; none when the message is not a
// string. Decoded unit by unit, so that an escaped lone surrogate stays one for the bridge to judge.
std::optional<std::wstring> decode_json_string(std::wstring_view json) {
    // Needs a quote at each end: "\"ab\"" gives ab, while a bare number or object gives none.
    if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') return std::nullopt;
    std::wstring text;
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const wchar_t c = json[i];
        if (c != L'\\') {
            // An unescaped quote inside means the JSON is not one string literal.
            if (c == L'"') return std::nullopt;
            text += c;
            continue;
        }
        // An escape needs its letter before the closing quote, so "\"\\\"" is rejected.
        if (++i + 1 >= json.size()) return std::nullopt;
        switch (json[i]) {
        case L'"': text += L'"'; break;
        case L'\\': text += L'\\'; break;
        case L'/': text += L'/'; break;
        case L'b': text += L'\b'; break;
        case L'f': text += L'\f'; break;
        case L'n': text += L'\n'; break;
        case L'r': text += L'\r'; break;
        case L't': text += L'\t'; break;
        case L'u': {
            // From the u, four digits and then the closing quote are needed, so index i + 5 must
            // still lie inside the text.
            if (i + 5 >= json.size()) return std::nullopt;
            unsigned unit = 0;
            for (std::size_t k = 1; k <= 4; ++k) {
                const int digit = hex_digit(json[i + k]);
                if (digit < 0) return std::nullopt;
                unit = unit * 16 + static_cast<unsigned>(digit);
            }
            // Each unit is appended as it stands, so a pair stays two units and a lone surrogate
            // stays alone.
            text += static_cast<wchar_t>(unit);
            // Together with the loop's own step this moves past the four digits.
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

// Read in its JSON form: the plain string form has no length of its own, and a NUL in the text
// would end it there, so that what stands before the NUL would be taken for the whole message.
void read_message(ICoreWebView2WebMessageReceivedEventArgs& args, const ViewHandlers& handlers) {
    LPWSTR source = nullptr;
    // A message whose source cannot be read is dropped before its content is looked at.
    if (FAILED(args.get_Source(&source))) {
        std::fprintf(stderr, "webframe: dropped a page message without a source\n");
        return;
    }
    std::string address = take_string(source);
    LPWSTR json = nullptr;
    // A failed read, a null string or JSON that is not a string literal all end as no text, and
    // the message is dropped.
    const HRESULT read = args.get_WebMessageAsJson(&json);
    const std::optional<std::wstring> text =
        SUCCEEDED(read) && json ? decode_json_string(json) : std::nullopt;
    CoTaskMemFree(json);
    if (!text) {
        std::fprintf(stderr, "webframe: dropped a page message that is not text\n");
        return;
    }
    // The handler gets the text as UTF-8 with the page's address.
    handlers.on_message(to_utf8(*text), std::move(address));
}

std::expected<void, std::string> add_event_handlers(ICoreWebView2& webview, const ViewHandlers& handlers) {
    // Every registration writes its token into this one variable.
    EventRegistrationToken token{};
    // All registrations are made while the array is built, in this order, and only then are the
    // results checked.
    const HRESULT results[] = {
        webview.AddWebResourceRequestedFilter(APP_REQUEST_FILTER, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        webview.add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                IID_ICoreWebView2WebResourceRequestedEventHandler,
                [handlers](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    // Whatever on_request returns goes back to the runtime as the handler's
                    // result.
                    return args ? handlers.on_request(*args) : E_POINTER;
                }).get(),
            &token),
        webview.add_WebMessageReceived(
            make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                IID_ICoreWebView2WebMessageReceivedEventHandler,
                [handlers](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    // Dropped messages still answer S_OK.
                    if (args) read_message(*args, handlers);
                    return S_OK;
                }).get(),
            &token),
        webview.add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    if (!args) return E_POINTER;
                    LPWSTR uri = nullptr;
                    // Any navigation to an address that is_own_page rejects is cancelled.
                    args->get_Uri(&uri);
                    if (!is_own_page(take_string(uri))) args->put_Cancel(TRUE);
                    return S_OK;
                }).get(),
            &token),
        // Handled without a new web view: nothing opens.
        webview.add_NewWindowRequested(
            make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    // Marked handled with no new web view given, so the request ends there.
                    return args ? args->put_Handled(TRUE) : E_POINTER;
                }).get(),
            &token),
        webview.add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>(
                IID_ICoreWebView2ProcessFailedEventHandler,
                [handlers](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
                    if (!args) return E_POINTER;
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                    // on_process_failed is called only when the kind of failure could be read.
                    if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) handlers.on_process_failed(sender, kind);
                    return S_OK;
                }).get(),
            &token),
    };
    // The first refused registration is reported.
    for (const HRESULT result : results) {
        if (FAILED(result)) return std::unexpected("the web view refused an event handler: " + hresult_text(result));
    }
    return {};
}

// Adds the scripts in order and waits until the web view has taken every one.
std::expected<void, std::string> add_scripts(ICoreWebView2& webview, const std::vector<std::wstring>& scripts) {
    // Shared with the completion handlers, which can still run after this function has returned on
    // a timeout or a refusal.
    struct Progress {
        std::size_t left;
        HRESULT failure = S_OK;
        bool done = false;
    };
    // left starts at the number of scripts, and each completion counts it down.
    auto progress = std::make_shared<Progress>(Progress{scripts.size()});
    for (const std::wstring& script : scripts) {
        auto completed = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [progress](HRESULT result, LPCWSTR) {
                // Only the first failure is kept.
                if (FAILED(result) && SUCCEEDED(progress->failure)) progress->failure = result;
                // done turns true on the completion that brings left to 0.
                progress->done = --progress->left == 0;
                return S_OK;
            });
        const HRESULT asked = webview.AddScriptToExecuteOnDocumentCreated(script.c_str(), completed.get());
        // A refusal returns at once, while completions for scripts already asked for may still
        // arrive.
        if (FAILED(asked)) return std::unexpected("the web view refused a page script: " + hresult_text(asked));
    }
    // wait_for runs the thread's messages, so completions are delivered here on this thread.
    switch (wait_for(progress->done, ANSWER_BOUND)) {
    case Waited::done:
        break;
    case Waited::timed_out:
        return std::unexpected(not_answered("its page scripts"));
    case Waited::ended:
        return std::unexpected("the program was ended while the page scripts were added");
    }
    // Every script was answered, but one of the answers was a failure.
    if (FAILED(progress->failure)) {
        return std::unexpected("the web view refused a page script: " + hresult_text(progress->failure));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> prepare_view(ICoreWebView2Controller& controller, ICoreWebView2& webview,
                                              const WindowSetup& setup, ViewHandlers handlers) {
    // The background colour is set through ICoreWebView2Controller2; a controller without it fails
    // the window.
    ComRef<ICoreWebView2Controller2> coloured;
    controller.QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(coloured.put()));
    if (!coloured || FAILED(coloured->put_DefaultBackgroundColor(PAGE_BACKGROUND))) {
        return std::unexpected("the web view cannot take the page's background colour");
    }
    // Settings come before the handlers and scripts; a failure here skips everything after it.
    if (auto applied = apply_settings(webview, *setup.config); !applied) return applied;
    if (auto handled = add_event_handlers(webview, handlers); !handled) return handled;

    std::vector<std::wstring> scripts;
    // The message port scripts go in as they stand and first, then the setup's start scripts
    // wrapped so they run only in the top frame.
    for (std::string_view script : WEBVIEW2_MESSAGE_PORT_SCRIPTS) scripts.push_back(to_wide(script));
    for (const std::string& script : setup.start_scripts) scripts.push_back(top_frame_only(script));
    return add_scripts(webview, scripts);
}

}  // namespace framework::windows
