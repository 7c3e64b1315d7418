#pragma once
// A command bridge without a window: a queue stands in for the GTK main loop, and every script
// the bridge has evaluated is recorded with the thread that evaluated it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/access.hpp"
#include "framework/async_runtime.hpp"
#include "framework/bridge.hpp"
#include "framework/state_registry.hpp"

namespace framework_test {

struct Evaluated {
    std::string webview_label;
    std::string script;
    std::thread::id thread;
};

// Tasks posted from any thread, run only when the owning thread asks for them.
class MainQueue {
public:
    void post(std::function<void()> task);
    // Waits for the next task and runs it on the calling thread.
    void run_next();
    // Runs every task posted so far, without waiting.
    void run_pending();
    std::size_t size();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

struct RecordedCall {
    std::string command;
    std::string args_json;
    std::string window_label;
    std::vector<framework::CommandGrant> grants;
};

// A plugin that records its calls, answers "recorded" and knows no command called "unknown".
class ProbePlugin final : public framework::Plugin {
public:
    explicit ProbePlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    std::expected<void, std::string> initialize(framework::PluginHost&) override { return {}; }
    bool handle(framework::PluginCall call) override;

    std::vector<RecordedCall> calls;

private:
    std::string name_;
};

class FakeHost final : public framework::PluginHost {
public:
    bool close_window(std::string_view label) override;
    std::vector<std::string> existing{"main"};
    std::vector<std::string> closed;
};

// The grants of this fixture: the window "main" on the program's own pages may close itself, call
// the probe and the shell plugin's execute; any window of a loopback page may call the probe's
// "record"; "plugin:probe|denied_too" is allowed and denied at once.
framework::Authority test_authority();

inline constexpr const char* OWN_PAGE = "app://localhost/index.html";

class BridgeFixture {
public:
    BridgeFixture();

    // Sends one message from the window "main" (or `window`) showing `address`.
    void send(const std::string& message, const std::string& address = OWN_PAGE,
              const std::string& window = "main");

    MainQueue queue;
    std::vector<Evaluated> evaluated;
    std::vector<RecordedCall> handler_calls;
    std::thread::id main_thread = std::this_thread::get_id();
    FakeHost host;
    ProbePlugin probe{"probe"};
    std::unique_ptr<framework::Plugin> window_plugin;
    std::unique_ptr<framework::Plugin> shell_plugin;
    framework::Authority authority = test_authority();
    framework::StateRegistry state;
    framework::AsyncRuntime runtime{2};
    framework::AppHandle handle{state, runtime};
    std::unique_ptr<framework::Bridge> bridge;
};

}  // namespace framework_test
