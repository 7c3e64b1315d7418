// The framework's window system on Windows: one window of the window host per window, holding one
// WebView2 controller that fills its client area; one environment for all of them, its user data
// in the program's per-user data folder, serving app:// from the asset provider.
//
// The runtime reports the environment, the controllers and the added scripts asynchronously, on
// the main thread through its message queue; the backend waits for each in a message loop of its
// own (webview2_creation), so that start() and create_window() can answer like the other backends.
// When a process of the runtime fails, the page is reloaded or the web views are made anew in
// their windows; the page reads its state from the program and shows it where it stands.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "framework/data_folder.hpp"
#include "framework/fatal.hpp"
#include "framework/open_windows.hpp"
#include "framework/windows/com_handler.hpp"
#include "framework/windows/webview2_creation.hpp"
#include "framework/windows/webview2_environment.hpp"
#include "framework/windows/webview2_resources.hpp"
#include "framework/windows/webview2_view.hpp"
#include "framework/windows/window_host.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

using platform::windows::to_wide;

// A refused controller is asked for again, as the runtime's documentation asks, this often in all
// and with this pause between.
constexpr int CONTROLLER_ATTEMPTS = 3;
constexpr std::chrono::milliseconds RETRY_PAUSE{500};

// Recoveries from failed processes: more than this many within the span, and the web view is
// taken as broken for good.
constexpr std::size_t RECOVERIES = 3;
constexpr std::chrono::minutes RECOVERY_SPAN{1};

struct View {
    WindowSetup setup;
    std::unique_ptr<WindowHost> host;
    ComRef<ICoreWebView2Controller> controller;
    ComRef<ICoreWebView2> webview;
    bool minimized = false;
    bool closed = false;
};

std::string failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        return "the web view's browser process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        return "the web view's page process ended";
    default:
        return "the web view's page stopped responding";
    }
}

class WebView2Backend final : public Backend {
public:
    explicit WebView2Backend(EnvironmentFactory factory) : factory_(std::move(factory)) {}

    std::expected<void, std::string> start(BackendSetup setup) override {
        setup_ = std::move(setup);
        const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(apartment)) {
            return std::unexpected("cannot enter a single-threaded apartment: " + hresult_text(apartment));
        }
        if (auto made = make_data_folder(setup_.data_dir); !made) return std::unexpected(made.error());
        auto environment = create_environment(factory_, setup_.data_dir);
        if (!environment) return std::unexpected(environment.error());
        environment_ = *environment;
        return {};
    }

    [[noreturn]] void run(std::function<void()> at_start) override {
        at_start();
        WindowHost::run_message_loop();
        end_process();
    }

    std::expected<void, std::string> create_window(const WindowSetup& setup) override {
        const std::string label = setup.config->label;
        auto host = WindowHost::create(*setup.config);
        if (!host) return std::unexpected(host.error());
        if (const auto old = views_.find(label); old != views_.end()) {
            // Its window is gone; the host stays, as a task may still be posted to it.
            retired_.push_back(std::move(old->second));
            views_.erase(old);
        }
        auto made = std::make_unique<View>();
        made->setup = setup;
        made->host = std::move(*host);
        View& view = *views_.emplace(label, std::move(made)).first->second;
        add_window_hooks(view);
        WindowHost* first = nullptr;
        main_host_.compare_exchange_strong(first, view.host.get());
        return attach(view);
    }

    bool close_window(std::string_view label) override {
        const auto found = views_.find(label);
        if (found == views_.end() || found->second->closed) return false;
        found->second->host->close();
        return true;
    }

    void evaluate_script(const std::string& webview_label, const std::string& script) override {
        const auto found = views_.find(webview_label);
        if (found == views_.end() || found->second->closed) return;
        if (!found->second->webview) {
            report_lost_script(webview_label, "its web view is being made anew");
            return;
        }
        auto completed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [webview_label](HRESULT result, LPCWSTR) {
                if (FAILED(result)) report_lost_script(webview_label, hresult_text(result));
                return S_OK;
            });
        const HRESULT called = found->second->webview->ExecuteScript(to_wide(script).c_str(), completed.get());
        if (FAILED(called)) report_lost_script(webview_label, hresult_text(called));
    }

    // Answers come back through the first window's posted message; no page exists before it.
    void post_to_main(std::function<void()> task) override {
        if (WindowHost* host = main_host_.load()) host->post_to_main(std::move(task));
    }

private:
    static void report_lost_script(const std::string& label, const std::string& why) {
        std::fprintf(stderr, "webframe: a script for the web view \"%s\" did not run: %s\n", label.c_str(), why.c_str());
    }

    void add_window_hooks(View& view) {
        view.host->on_destroy([this, &view] {
            view.closed = true;
            view.webview = {};
            view.controller = {};
            setup_.on_window_closed(view.setup.config->label);
        });
        view.host->on_resize([&view](const RECT& client) {
            if (view.controller) view.controller->put_Bounds(client);
        });
        // Hidden while minimised, so that the page neither paints nor is sized to nothing.
        view.host->on_minimize([&view](bool minimized) {
            view.minimized = minimized;
            if (view.controller) view.controller->put_IsVisible(!minimized && view.setup.config->visible);
        });
        view.host->on_focus([&view] {
            if (view.controller) view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        });
    }

    // Makes the view's controller and web view in its window and opens its page. Succeeds without
    // a web view when the window was closed meanwhile.
    std::expected<void, std::string> attach(View& view) {
        const HWND window = view.host->hwnd();
        for (int attempt = 1;; ++attempt) {
            const ControllerAnswer answer = request_controller(*environment_, window);
            if (answer.waited == Waited::timed_out) return std::unexpected(not_answered("a web view"));
            if (answer.waited == Waited::ended) return std::unexpected("the program was ended while the web view was made");
            if (SUCCEEDED(answer.result)) {
                view.controller = answer.controller;
                break;
            }
            if (view.closed) return {};
            if (attempt == CONTROLLER_ATTEMPTS || answer.result == E_ABORT) {
                return std::unexpected("cannot create the web view: " + hresult_text(answer.result));
            }
            if (answer.result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) {
                // The environment no longer serves (the runtime was updated or its options
                // differ from a running one's): a new one takes the latest runtime.
                auto environment = create_environment(factory_, setup_.data_dir);
                if (!environment) return std::unexpected(environment.error());
                environment_ = *environment;
            } else {
                const bool never = false;
                wait_for(never, RETRY_PAUSE);
                if (view.closed) return {};
            }
        }
        if (FAILED(view.controller->get_CoreWebView2(view.webview.put())) || !view.webview) {
            return std::unexpected("the web view controller has no web view");
        }
        ViewHandlers handlers{
            [this](ICoreWebView2WebResourceRequestedEventArgs& args) {
                return answer_app_request(*environment_, setup_.assets, args);
            },
            [this, label = view.setup.config->label](std::string text, std::string address) {
                setup_.on_message(label, label, text, address);
            },
            [this, &view](ICoreWebView2* sender, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
                if (sender == view.webview.get()) on_process_failed(view, kind);
            },
        };
        if (auto prepared = prepare_view(*view.controller, *view.webview, view.setup, std::move(handlers)); !prepared) {
            return prepared;
        }
        RECT client{};
        GetClientRect(window, &client);
        view.controller->put_Bounds(client);
        view.controller->put_IsVisible(view.setup.config->visible && !view.minimized);
        if (GetActiveWindow() == window) view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

        const HRESULT navigated = view.webview->Navigate(to_wide(view.setup.address).c_str());
        if (FAILED(navigated)) {
            return std::unexpected("the web view cannot open " + view.setup.address + ": " + hresult_text(navigated));
        }
        return {};
    }

    void on_process_failed(View& view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
        switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: {
            take_recovery(kind);
            // The runtime shows its error page in place of the page until then.
            const HRESULT reloaded = view.webview->Reload();
            if (FAILED(reloaded)) fatal_error(failure_text(kind) + ", and the page cannot be reloaded: " + hresult_text(reloaded));
            return;
        }
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            // Every web view reports it; their windows get new ones once, after the handler.
            if (restart_posted_) return;
            take_recovery(kind);
            restart_posted_ = true;
            view.host->post_to_main([this] { restart_browser(); });
            return;
        default:
            // Frames, the GPU and helpers: the runtime starts them again by itself, and the top
            // document goes on.
            return;
        }
    }

    // The browser process is gone, and every web view with it: a new environment, and in each open
    // window a new web view on its page.
    void restart_browser() {
        for (auto& [label, view] : views_) {
            view->webview = {};
            view->controller = {};
        }
        const std::string failed = failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        auto environment = create_environment(factory_, setup_.data_dir);
        if (!environment) fatal_error(failed + ", and the web view cannot be started again: " + environment.error());
        environment_ = *environment;
        for (auto& [label, view] : views_) {
            if (view->closed) continue;
            if (auto attached = attach(*view); !attached) {
                fatal_error(failed + ", and the window \"" + label + "\" cannot show its page again: " + attached.error());
            }
        }
        restart_posted_ = false;
    }

    // Ends the program when the web view has failed too often to go on trying.
    void take_recovery(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
        const auto now = std::chrono::steady_clock::now();
        while (!recoveries_.empty() && now - recoveries_.front() > RECOVERY_SPAN) recoveries_.pop_front();
        if (recoveries_.size() == RECOVERIES) {
            fatal_error(failure_text(kind) + ", after " + std::to_string(RECOVERIES) +
                        " recoveries within a minute: the web view cannot go on");
        }
        recoveries_.push_back(now);
    }

    EnvironmentFactory factory_;
    BackendSetup setup_;
    ComRef<ICoreWebView2Environment> environment_;
    std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
    std::vector<std::unique_ptr<View>> retired_;
    std::atomic<WindowHost*> main_host_{nullptr};
    std::deque<std::chrono::steady_clock::time_point> recoveries_;
    bool restart_posted_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_webview2_backend(EnvironmentFactory factory) {
    return std::make_unique<WebView2Backend>(std::move(factory));
}

}  // namespace framework::windows
