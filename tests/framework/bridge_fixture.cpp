/*
 * Provides test scaffolding for the bridge: a hand-run task queue in place of the main thread, a
 * recording plugin and host, a fixed permission table, and a fixture that wires them into one
 * Bridge. The bridge's posted tasks go into the queue and run only when a test calls run_next or
 * run_pending. Evaluated scripts are recorded together with the thread that evaluated them.
 */
#include "bridge_fixture.hpp"

#include <algorithm>

#include "framework/shell_plugin.hpp"
#include "framework/window_plugin.hpp"

namespace framework_test {

using framework::CommandGrant;

void MainQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Notifying after the lock is released lets a waiting run_next wake without blocking on the
    // mutex.
    posted_.notify_all();
}

void MainQueue::run_next() {
    std::function<void()> task;
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // The task runs outside the lock so it can post further tasks without deadlock. When the queue
    // is empty, run_next blocks until something is posted.
    task();
}

// Also runs the tasks posted by the tasks it runs, and stops only when it finds the queue empty.
void MainQueue::run_pending() {
    while (size() != 0) run_next();
}

std::size_t MainQueue::size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool ProbePlugin::handle(framework::PluginCall call) {
    // Returning false reports the command as unhandled. Every other command is recorded and
    // answered with the JSON string "recorded".
    if (call.command == "unknown") return false;
    calls.push_back({std::string(call.command), call.call.args_json, call.window_label, call.call.grants});
    call.call.answer.resolve("\"recorded\"");
    return true;
}

bool FakeHost::close_window(std::string_view label) {
    // Closing a label not listed in existing fails and records nothing.
    if (std::ranges::find(existing, label) == existing.end()) return false;
    closed.emplace_back(label);
    return true;
}

framework::Authority test_authority() {
    // probe|record is allowed under two grants, probe|denied_too is both allowed and denied, and
    // plugin:missing|thing names a plugin the fixture never registers.
    const CommandGrant main_local{{"main"}, {}, true, {}};
    const CommandGrant loopback{{"*"}, {}, false, {"http://127.0.0.1:*"}};
    framework::ResolvedAuthority resolved;
    resolved.allowed["plugin:window|close"] = {main_local};
    resolved.allowed["plugin:probe|record"] = {main_local, loopback};
    resolved.allowed["plugin:probe|unknown"] = {main_local};
    resolved.allowed["plugin:probe|denied_too"] = {main_local};
    resolved.denied["plugin:probe|denied_too"] = {main_local};
    resolved.allowed["plugin:missing|thing"] = {main_local};
    resolved.allowed["plugin:shell|execute"] = {main_local};
    return framework::Authority({}, std::move(resolved));
}

BridgeFixture::BridgeFixture()
    : window_plugin(framework::make_window_plugin()), shell_plugin(framework::make_shell_plugin()) {
    (void)window_plugin->initialize(host);
    (void)shell_plugin->initialize(host);
    framework::BridgePorts ports{
        [this](std::function<void()> task) { queue.post(std::move(task)); },
        [this](const std::string& label, const std::string& script) {
            evaluated.push_back({label, script, std::this_thread::get_id()});
        }};
    // Logs every page call with an empty window label. echo answers with its own arguments. worker
    // moves the answer into a runtime task that reports whether it was resolved on a thread other
    // than the dispatcher's. Anything else is left unhandled.
    auto handler = [this](framework::AppHandle& app, framework::PageCall call) {
        handler_calls.push_back({call.command, call.args_json, "", call.grants});
        if (call.command == "echo") {
            call.answer.resolve(call.args_json);
            return true;
        }
        if (call.command == "worker") {
            const std::thread::id dispatcher = std::this_thread::get_id();
            app.runtime.spawn([dispatcher, answer = std::move(call.answer)]() mutable {
                const bool elsewhere = std::this_thread::get_id() != dispatcher;
                answer.resolve(elsewhere ? R"({"answered_on":"worker"})" : R"({"answered_on":"main"})");
            });
            return true;
        }
        return false;
    };
    bridge = std::make_unique<framework::Bridge>(
        authority, handler,
        std::map<std::string, framework::Plugin*, std::less<>>{
            {"probe", &probe}, {"window", window_plugin.get()}, {"shell", shell_plugin.get()}},
        handle, std::move(ports));
}

void BridgeFixture::send(const std::string& message, const std::string& address,
                         const std::string& window) {
    bridge->receive(message, {window, window, address});
}

}  // namespace framework_test
