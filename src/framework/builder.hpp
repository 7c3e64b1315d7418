#pragma once
// Putting an application together on the framework, and running it.
//
//     framework::Builder builder;
//     builder.plugin(framework::make_shell_plugin());
//     builder.manage(shared_state);
//     builder.setup(hook).invoke_handler(handler);
//     auto app = std::move(builder).build(std::move(context));   // std::expected<App, std::string>
//     app->run();                                                // never returns
//
// Everything happens on the main thread: building, the event loop, the start-up hook, the command
// handler and the plugins. Only command tasks (on the async runtime) run elsewhere.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/bridge.hpp"
#include "framework/app_context.hpp"
#include "framework/plugin.hpp"
#include "framework/state_registry.hpp"

namespace framework {

class App;

// Called once when the event loop has started and the windows exist. An error ends the process.
using StartupHook = std::function<std::expected<void, std::string>(App&)>;

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    // Enters the event loop. At its start every window whose `create` is set is made and loads its
    // page, then the asset provider's start-up operation runs, then the start-up hook. The process
    // ends when the last window closes (exit code 0) or by a fatal error.
    [[noreturn]] void run();

    const AppContext& context() const;

private:
    friend class Builder;
    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class Builder {
public:
    Builder();
    Builder(Builder&&) noexcept;
    ~Builder();

    Builder& plugin(std::unique_ptr<Plugin> plugin);

    // Registers shared state under its type. A second registration of one type is a fatal error
    // naming the type.
    template <class T>
    Builder& manage(T value) {
        state_.manage(std::move(value));
        return *this;
    }

    Builder& setup(StartupHook hook);
    Builder& invoke_handler(CommandHandler handler);

    // Starts the async runtime and the window system, adds the core plugins and initialises every
    // plugin. The error is the framework's description of what failed.
    std::expected<App, std::string> build(AppContext context) &&;

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    StateRegistry state_;
    StartupHook setup_;
    CommandHandler handler_;
};

}  // namespace framework
