// The framework's window system on Windows: one window of the window host per window, holding one
// WebView2 controller that fills its client area; one environment for all of them, its user data
// in the program's per-user data folder, serving app:// from the asset provider.
//
// The runtime reports the environment, the controllers and the added scripts asynchronously, on
// the main thread through its message queue; the backend waits for each in a message loop of its
// own, so that start() and create_window() can answer like the other backends.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "framework/app_scheme.hpp"
#include "framework/windows/com_handler.hpp"
#include "framework/windows/error_dialog.hpp"
#include "framework/windows/webview2_environment.hpp"
#include "framework/windows/webview2_options.hpp"
#include "framework/windows/webview2_resources.hpp"
#include "framework/windows/webview2_settings.hpp"
#include "framework/windows/window_host.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

constexpr COREWEBVIEW2_COLOR BACKGROUND{255, 0x0f, 0x11, 0x17};

// The page interface dispatches its messages as a "webframe-message" event on its document; in
// this web view the text goes on through chrome.webview, whose messages the runtime reports with
// the sending document's address. Added first, in the top document only.
constexpr std::string_view MESSAGE_PORT_SCRIPT =
    "(function(){var w=window.chrome&&window.chrome.webview;if(!w||window!==window.top)return;"
    "document.addEventListener('webframe-message',function(e){"
    "if(typeof e.detail==='string')w.postMessage(e.detail);});})();";

// This web view runs document-created scripts in every frame; the framework's run in the top one.
std::wstring top_frame_only(std::string_view script) {
    std::string guarded = "if (window === window.top) {\n";
    guarded += script;
    guarded += "\n}";
    return to_wide(guarded);
}

std::string take_string(LPWSTR text) {
    std::string utf8 = text ? to_utf8(text) : std::string();
    CoTaskMemFree(text);
    return utf8;
}

// What an asynchronous call of the runtime reported, shared with its handler, which may still be
// called after the waiting is over.
template <class T>
struct Outcome {
    bool done = false;
    HRESULT result = E_PENDING;
    ComRef<T> value;
};

// Runs the thread's messages until `done`; false when the loop was told to end first (the quit
// message is put back for the main loop).
bool wait_for(const bool& done) {
    MSG message;
    while (!done) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (got == -1) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

struct View {
    std::unique_ptr<WindowHost> host;
    ComRef<ICoreWebView2Controller> controller;
    ComRef<ICoreWebView2> webview;
};

class WebView2Backend final : public Backend {
public:
    explicit WebView2Backend(EnvironmentFactory factory) : factory_(std::move(factory)) {}

    std::expected<void, std::string> start(BackendSetup setup) override {
        setup_ = std::move(setup);
        const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(apartment)) return fail("cannot enter a single-threaded apartment: " + hresult_text(apartment));
        // The folder is made when the web view starts and stays when the program ends.
        if (auto made = platform::create_folders(setup_.data_dir); !made) {
            return fail("cannot create the web view's data folder " + platform::path_text(setup_.data_dir) + ": " +
                        made.error().message);
        }

        auto outcome = std::make_shared<Outcome<ICoreWebView2Environment>>();
        auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [outcome](HRESULT result, ICoreWebView2Environment* environment) {
                record(*outcome, result, environment);
                return S_OK;
            });
        const auto options = make_environment_options();
        if (auto started = factory_({setup_.data_dir, options.get(), completed.get()}); !started) {
            return fail(started.error());
        }
        if (!wait_for(outcome->done)) return fail("the program was ended while the web view runtime started");
        if (FAILED(outcome->result) || !outcome->value) {
            return fail("the web view runtime cannot be started: " + hresult_text(outcome->result));
        }
        environment_ = outcome->value;
        return {};
    }

    [[noreturn]] void run(std::function<void()> at_start) override {
        at_start();
        WindowHost::run_message_loop();
        end_process();
    }

    std::expected<void, std::string> create_window(const WindowSetup& setup) override {
        const WindowConfig& config = *setup.config;
        if (views_.contains(config.label)) {
            return std::unexpected("a window with the label \"" + config.label + "\" already exists");
        }
        auto host = WindowHost::create(config);
        if (!host) return std::unexpected(host.error());
        auto view = std::make_unique<View>();
        view->host = std::move(*host);

        auto controller = create_controller(view->host->hwnd());
        if (!controller) return fail(controller.error());
        view->controller = *controller;
        if (FAILED(view->controller->get_CoreWebView2(view->webview.put())) || !view->webview) {
            return fail("the web view controller has no web view");
        }
        if (auto prepared = prepare(*view, setup); !prepared) return fail(prepared.error());

        const HRESULT navigated = view->webview->Navigate(to_wide(setup.address).c_str());
        if (FAILED(navigated)) return fail("the web view cannot open " + setup.address + ": " + hresult_text(navigated));
        WindowHost* first = nullptr;
        main_host_.compare_exchange_strong(first, view->host.get());
        views_.emplace(config.label, std::move(view));
        return {};
    }

    bool close_window(std::string_view label) override {
        const auto found = views_.find(label);
        if (found == views_.end()) return false;
        found->second->host->close();
        return true;
    }

    void evaluate_script(const std::string& webview_label, const std::string& script) override {
        const auto found = views_.find(webview_label);
        if (found == views_.end()) return;
        found->second->webview->ExecuteScript(to_wide(script).c_str(), nullptr);
    }

    // Answers come back through the first window's posted message; no page exists before it.
    void post_to_main(std::function<void()> task) override {
        if (WindowHost* host = main_host_.load()) host->post_to_main(std::move(task));
    }

private:
    template <class T>
    static void record(Outcome<T>& outcome, HRESULT result, T* value) {
        outcome.result = result;
        if (value) {
            value->AddRef();
            outcome.value = ComRef<T>::adopt(value);
        }
        outcome.done = true;
    }

    // The failure the user is told of in the error dialog before the program ends on it.
    static std::unexpected<std::string> fail(std::string text) {
        return std::unexpected(std::move(text));
    }

    std::expected<ComRef<ICoreWebView2Controller>, std::string> create_controller(HWND window) {
        auto outcome = std::make_shared<Outcome<ICoreWebView2Controller>>();
        auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [outcome](HRESULT result, ICoreWebView2Controller* controller) {
                record(*outcome, result, controller);
                return S_OK;
            });
        const HRESULT asked = environment_->CreateCoreWebView2Controller(window, completed.get());
        if (FAILED(asked)) return std::unexpected("cannot create the web view: " + hresult_text(asked));
        if (!wait_for(outcome->done)) return std::unexpected("the program was ended while the web view was created");
        if (FAILED(outcome->result) || !outcome->value) {
            return std::unexpected("cannot create the web view: " + hresult_text(outcome->result));
        }
        return outcome->value;
    }

    // Everything before the first navigation: look, settings, event handlers, scripts.
    std::expected<void, std::string> prepare(View& view, const WindowSetup& setup) {
        const WindowConfig& config = *setup.config;
        const auto coloured = view.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
        if (!coloured || FAILED(coloured->put_DefaultBackgroundColor(BACKGROUND))) {
            return std::unexpected("the web view cannot take the page's background colour");
        }
        view.controller->put_IsVisible(config.visible ? TRUE : FALSE);
        view.host->on_resize([controller = view.controller](const RECT& client) { controller->put_Bounds(client); });
        if (auto applied = apply_settings(*view.webview, config); !applied) return applied;
        if (auto handled = add_event_handlers(*view.webview, config.label); !handled) return handled;

        std::vector<std::wstring> scripts{to_wide(MESSAGE_PORT_SCRIPT)};
        for (const std::string& script : setup.start_scripts) scripts.push_back(top_frame_only(script));
        return add_scripts(*view.webview, scripts);
    }

    std::expected<void, std::string> add_event_handlers(ICoreWebView2& webview, const std::string& label) {
        EventRegistrationToken token{};
        const HRESULT results[] = {
            webview.AddWebResourceRequestedFilter(APP_REQUEST_FILTER, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            webview.add_WebResourceRequested(
                make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                    IID_ICoreWebView2WebResourceRequestedEventHandler,
                    [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                        return args ? answer_app_request(*environment_, setup_.assets, *args) : E_POINTER;
                    }).get(),
                &token),
            webview.add_WebMessageReceived(
                make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                    IID_ICoreWebView2WebMessageReceivedEventHandler,
                    [this, label](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                        if (args) on_message(label, *args);
                        return S_OK;
                    }).get(),
                &token),
            webview.add_NavigationStarting(
                make_handler<ICoreWebView2NavigationStartingEventHandler>(
                    IID_ICoreWebView2NavigationStartingEventHandler,
                    [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                        if (!args) return E_POINTER;
                        LPWSTR uri = nullptr;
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
                        return args ? args->put_Handled(TRUE) : E_POINTER;
                    }).get(),
                &token),
        };
        for (const HRESULT result : results) {
            if (FAILED(result)) return std::unexpected("the web view refused an event handler: " + hresult_text(result));
        }
        return {};
    }

    void on_message(const std::string& label, ICoreWebView2WebMessageReceivedEventArgs& args) {
        LPWSTR source = nullptr;
        if (FAILED(args.get_Source(&source))) {
            std::fprintf(stderr, "webframe: dropped a page message without a source\n");
            return;
        }
        const std::string address = take_string(source);
        LPWSTR text = nullptr;
        if (FAILED(args.TryGetWebMessageAsString(&text))) {
            std::fprintf(stderr, "webframe: dropped a page message that is not text\n");
            return;
        }
        setup_.on_message(label, label, take_string(text), address);
    }

    // Adds the scripts in order and waits until the web view has taken every one.
    static std::expected<void, std::string> add_scripts(ICoreWebView2& webview, const std::vector<std::wstring>& scripts) {
        struct Progress {
            std::size_t left;
            HRESULT failure = S_OK;
            bool done = false;
        };
        auto progress = std::make_shared<Progress>(Progress{scripts.size()});
        for (const std::wstring& script : scripts) {
            auto completed = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [progress](HRESULT result, LPCWSTR) {
                    if (FAILED(result) && SUCCEEDED(progress->failure)) progress->failure = result;
                    progress->done = --progress->left == 0;
                    return S_OK;
                });
            const HRESULT asked = webview.AddScriptToExecuteOnDocumentCreated(script.c_str(), completed.get());
            if (FAILED(asked)) return std::unexpected("the web view refused a page script: " + hresult_text(asked));
        }
        if (!wait_for(progress->done)) return std::unexpected("the program was ended while the page scripts were added");
        if (FAILED(progress->failure)) {
            return std::unexpected("the web view refused a page script: " + hresult_text(progress->failure));
        }
        return {};
    }

    // The last window is gone: the process ends here and now, with any install thread or command
    // task still running, as on Linux. Destructors are skipped on purpose; those threads may still
    // use what they would destroy.
    [[noreturn]] static void end_process() {
        std::fflush(nullptr);
        std::_Exit(0);
    }

    EnvironmentFactory factory_;
    BackendSetup setup_;
    ComRef<ICoreWebView2Environment> environment_;
    std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
    std::atomic<WindowHost*> main_host_{nullptr};
};

}  // namespace

std::unique_ptr<Backend> make_webview2_backend(EnvironmentFactory factory) {
    return std::make_unique<WebView2Backend>(std::move(factory));
}

}  // namespace framework::windows
