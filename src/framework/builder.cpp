/*
 * Assembles an App and runs it. build() starts the worker pool and wraps the context, state and
 * runtime in a heap Impl. It finds the web data folder and starts the platform backend with
 * callbacks into the bridge and the open-window list. It then registers the window plugin ahead of
 * the caller's plugins, refusing a repeated name and initialising each in turn, and finally builds
 * the Bridge, whose ports go through the backend. The callbacks hold Impl by reference, and since
 * Impl lives on the heap, moving App keeps them valid. run() enters the backend loop and, from its
 * start, opens the configured windows and then runs the provider's setup and the start-up hook.
 */
#include "framework/builder.hpp"

#include <utility>

#include "framework/app_scheme.hpp"
#include "framework/async_runtime.hpp"
#include "framework/backend.hpp"
#include "framework/fatal.hpp"
#include "framework/open_windows.hpp"
#include "framework/window_plugin.hpp"
#include "platform/platform.hpp"

namespace framework {

// Plugins receive this Impl as their host in initialize(). close_window can rely on backend
// because plugins are initialised only after the backend has started.
struct App::Impl final : PluginHost {
    Impl(AppContext ctx, StateRegistry registry, AsyncRuntime workers)
        : context(std::move(ctx)),
          state(std::move(registry)),
          runtime(std::move(workers)),
          handle{state, runtime} {}

    bool close_window(std::string_view label) override { return backend->close_window(label); }

    AppContext context;
    StateRegistry state;
    AsyncRuntime runtime;
    AppHandle handle;
    std::vector<std::unique_ptr<Plugin>> plugins;
    StartupHook setup;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Bridge> bridge;
    OpenWindows windows;
};

namespace {

std::expected<std::filesystem::path, std::string> web_data_dir(const AppConfiguration& config) {
    // The first window that names a data directory decides it for every web view; any later ones
    // are ignored.
    for (const WindowConfig& window : config.windows) {
        if (window.data_directory) return *window.data_directory;
    }
    // An empty base would put the data below whatever folder the program was started from.
    const std::filesystem::path base = platform::local_data_dir();
    if (base.empty()) return std::unexpected(std::string("the user's folder for local application data cannot be found"));
    // Otherwise the folder is the local data folder joined with the application identifier.
    return base / platform::path_from_text(config.identifier);
}

std::vector<std::string> start_scripts(const AppContext& context, const std::string& label) {
    // The window's label serves for both labels because each window has one web view that carries
    // the window's label.
    std::vector<std::string> scripts{metadata_script(label, label)};
    for (std::string_view script : context.page_api_scripts) scripts.emplace_back(script);
    return scripts;
}

}  // namespace

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

const AppContext& App::context() const { return impl_->context; }

void App::run() {
    Impl& impl = *impl_;
    // this and impl are captured by reference; run never returns, so both stay alive for the whole
    // loop.
    impl.backend->run([this, &impl] {
        for (const WindowConfig& window : impl.context.config.windows) {
            if (!window.create) continue;
            // The label is recorded as open before the backend makes the window, so
            // on_window_closed, which may fire while the web view is still being made, finds it.
            if (auto opened = impl.windows.open(window.label); !opened) {
                fatal_error("failed to create the window \"" + window.label + "\": " + opened.error());
            }
            const WindowSetup setup{&window, impl.context.default_window_icon,
                                    start_scripts(impl.context, window.label),
                                    window_address(window.url)};
            if (auto created = impl.backend->create_window(setup); !created) {
                fatal_error("failed to create the window \"" + window.label + "\": " + created.error());
            }
        }
        if (impl.context.assets) impl.context.assets->setup(impl.handle);
        if (impl.setup) {
            if (auto started = impl.setup(*this); !started) {
                fatal_error("the application's start-up hook failed: " + started.error());
            }
        }
    });
    // GCC does not carry [[noreturn]] through a virtual call.
    std::unreachable();
}

Builder::Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(StartupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

std::expected<App, std::string> Builder::build(AppContext context) && {
    // The runtime comes first because Impl takes ownership of it, and a failure here leaves
    // nothing else to undo.
    auto runtime = AsyncRuntime::start();
    if (!runtime) return std::unexpected("failed to start the async runtime: " + runtime.error());
    auto impl = std::make_unique<App::Impl>(std::move(context), std::move(state_), std::move(*runtime));
    App::Impl& app = *impl;
    app.setup = std::move(setup_);

    auto data_dir = web_data_dir(app.context.config);
    // The folder is settled before the backend is made, so a missing local data folder fails
    // without touching the window system.
    if (!data_dir) return std::unexpected(data_dir.error());
    app.backend = make_platform_backend();
    BackendSetup backend_setup{app.context.assets.get(), std::move(*data_dir),
                               [&app](const std::string& window, const std::string& webview,
                                      std::string_view message, const std::string& address) {
                                   // bridge is set only at the end of build(); messages come from
                                   // web views, which run() creates after that.
                                   app.bridge->receive(message, {window, webview, address});
                               },
                               [&app](const std::string& label) { app.windows.closed(label); }};
    if (auto started = app.backend->start(std::move(backend_setup)); !started) {
        return std::unexpected(started.error());
    }

    // The window plugin goes first, so a caller's plugin with the same name is the one reported as
    // registered twice.
    app.plugins.push_back(make_window_plugin());
    for (auto& plugin : plugins_) app.plugins.push_back(std::move(plugin));
    std::map<std::string, Plugin*, std::less<>> by_name;
    for (auto& plugin : app.plugins) {
        const std::string name(plugin->name());
        if (!by_name.emplace(name, plugin.get()).second) {
            return std::unexpected("plugin \"" + name + "\" is registered twice");
        }
        // Each plugin is initialised right after its name is accepted, in registration order; the
        // first failure stops build and leaves the later plugins uninitialised.
        if (auto initialised = plugin->initialize(app); !initialised) {
            return std::unexpected("failed to initialise plugin \"" + name + "\": " +
                                   initialised.error());
        }
    }

    Backend& backend = *app.backend;
    // Both ports reach the backend through a reference to the one that Impl owns.
    BridgePorts ports{[&backend](std::function<void()> task) { backend.post_to_main(std::move(task)); },
                      [&backend](const std::string& label, const std::string& script) {
                          backend.evaluate_script(label, script);
                      }};
    // The handler and the plugin map are moved out, which is why build needs an rvalue Builder.
    app.bridge = std::make_unique<Bridge>(app.context.authority, std::move(handler_), std::move(by_name),
                                          app.handle, std::move(ports));
    return App(std::move(impl));
}

}  // namespace framework
