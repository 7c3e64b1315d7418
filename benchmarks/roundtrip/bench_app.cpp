/*
 * Builds and runs a framework application for the round-trip measurement. run_bench_app adds the
 * shell plugin, BenchPlugin and ProbePlugin, manages an InstallState and routes every page call
 * through handle_command. handle_command passes everything but "start_install" to the real
 * dispatch, and runs "start_install" on the async runtime with the simulated steps. BenchAssets
 * serves the benchmark page with the round count filled in. One InstallGate is shared by the step
 * runner and ProbePlugin, so the install's last step lasts until the report arrives and release()
 * lets it end.
 */
#include "bench_app.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "bench_page.hpp"
#include "commands/dispatch.hpp"
#include "commands/install_thread.hpp"
#include "framework/builder.hpp"
#include "framework/fatal.hpp"
#include "framework/page_api_scripts.hpp"
#include "framework/shell_plugin.hpp"

namespace roundtrip {
namespace {

using namespace framework;

// Upper bound on each step but the last; a release ends the wait sooner.
constexpr auto STEP_TIME = std::chrono::seconds(1);

// Holds the simulated install back: each step but the last takes STEP_TIME, the last one lasts
// until the measurement is over, so every measured status call meets a running install.
struct InstallGate {
    // Guards `released`; the step runner waits on `changed` under this same mutex.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;

    // The flag is set under the lock so a waiter testing the predicate cannot miss it; the notify
    // comes after the lock is dropped.
    void release() {
        {
            std::lock_guard held(lock);
            released = true;
        }
        changed.notify_all();
    }
};

// The gate's shared_ptr is captured by value, so every copy of the runner keeps the gate alive.
commands::StepRunner simulated_steps(std::shared_ptr<InstallGate> gate) {
    return [gate](std::uint8_t index) -> installer::StepResult {
        std::unique_lock held(gate->lock);
        const auto over = [&] { return gate->released; };
        // For example, with seven steps, indices 0 to 5 wait at most STEP_TIME each and index 6
        // waits for release(); once released, every remaining step returns at once.
        if (index + 1u < commands::INSTALL_STEPS.size()) gate->changed.wait_for(held, STEP_TIME, over);
        else gate->changed.wait(held, over);
        return {};
    };
}

class BenchAssets final : public AssetProvider {
public:
    // BENCH_PAGE must contain ROUNDS_MARK: a missing mark makes find return npos, and replace then
    // throws std::out_of_range.
    explicit BenchAssets(int rounds) : page_(BENCH_PAGE) {
        page_.replace(page_.find(ROUNDS_MARK), ROUNDS_MARK.size(), std::to_string(rounds));
    }

    void setup(AppHandle&) override {}

    // Only "/index.html" is served, and as a fresh byte copy of the page on each call; any other
    // path yields nullopt.
    std::optional<std::vector<std::uint8_t>> get(std::string_view request_path) const override {
        if (request_path != "/index.html") return std::nullopt;
        return std::vector<std::uint8_t>(page_.begin(), page_.end());
    }

    std::vector<StoredAsset> list() const override { return {}; }
    std::vector<HashSource> hash_sources(std::string_view) const override { return {}; }

private:
    std::string page_;
};

// "plugin:bench|ping": answered in the handler itself, on the main thread.
class BenchPlugin final : public Plugin {
public:
    std::string_view name() const override { return "bench"; }
    std::expected<void, std::string> initialize(PluginHost&) override { return {}; }
    // Returns false for any command but "ping", leaving it unhandled here.
    bool handle(PluginCall call) override {
        if (call.command != "ping") return false;
        call.call.answer.resolve("null");
        return true;
    }
};

// "plugin:probe|report": prints the report, lets the install end and closes the calling window.
class ProbePlugin final : public Plugin {
public:
    explicit ProbePlugin(std::shared_ptr<InstallGate> gate) : gate_(std::move(gate)) {}

    std::string_view name() const override { return "probe"; }
    std::expected<void, std::string> initialize(PluginHost& host) override {
        host_ = &host;
        return {};
    }
    // The report is printed and flushed before the window closes, so the parent finds the REPORT
    // line in the output; releasing the gate lets the last install step return.
    bool handle(PluginCall call) override {
        if (call.command != "report") return false;
        std::fputs(("REPORT " + call.call.args_json + "\n").c_str(), stdout);
        std::fflush(stdout);
        call.call.answer.resolve("null");
        gate_->release();
        host_->close_window(call.window_label);
        return true;
    }

private:
    std::shared_ptr<InstallGate> gate_;
    // Set in initialize(), which must run before handle() dereferences it.
    PluginHost* host_ = nullptr;
};

Authority bench_authority() {
    // Only the two plugin commands get entries in the allowed map, both with this one grant naming
    // the "main" window.
    const CommandGrant main_local{{"main"}, {}, true, {}};
    ResolvedAuthority resolved;
    resolved.allowed["plugin:bench|ping"] = {main_local};
    resolved.allowed["plugin:probe|report"] = {main_local};
    return Authority({}, std::move(resolved));
}

AppContext bench_context(int rounds) {
    WindowConfig window;
    window.label = "main";
    // The page is requested as "/index.html", the one path BenchAssets answers.
    window.url = WindowUrl{WindowUrl::Kind::app_page, "index.html"};
    window.title = "bridge round trip";
    window.width = 400;
    window.height = 300;
    window.resizable = false;

    AppConfiguration config;
    config.product_name = "bridge round trip";
    config.version = "0.1.0";
    config.identifier = "com.example.bridge-roundtrip";
    config.windows = {window};
    config.global_script_api = true;
    return AppContext{std::move(config), {}, {}, bench_authority(), std::make_unique<BenchAssets>(rounds),
                      PAGE_API_SCRIPTS};
}

// The real dispatch for every own command, except that an install runs the simulated steps.
bool handle_command(AppHandle& app, PageCall call, const commands::StepRunner& runner) {
    if (call.command != "start_install") return commands::dispatch_command(app, std::move(call));
    // The task keeps a reference to the registry, so the registry must outlive the task.
    const StateRegistry& registry = app.state;
    app.runtime.spawn([&registry, runner, call = std::move(call)]() mutable {
        const commands::SharedInstallState* state = registry.get<commands::SharedInstallState>();
        if (!state) {
            call.answer.reject("the install state is not managed");
            return;
        }
        // The call is answered only after start_install returns.
        commands::start_install(*state, runner);
        call.answer.resolve("null");
    });
    // Returns true at once because the spawned task answers the call later.
    return true;
}

}  // namespace

void run_bench_app(int rounds) {
    auto gate = std::make_shared<InstallGate>();
    Builder builder;
    builder.plugin(make_shell_plugin())
        .plugin(std::make_unique<BenchPlugin>())
        .plugin(std::make_unique<ProbePlugin>(gate));
    builder.manage(std::make_shared<commands::InstallState>());
    builder.invoke_handler([runner = simulated_steps(gate)](AppHandle& app, PageCall call) {
        return handle_command(app, std::move(call), runner);
    });
    auto app = std::move(builder).build(bench_context(rounds));
    // A build failure ends the process through fatal_error with the builder's message.
    if (!app) fatal_error("cannot build the benchmark application: " + app.error());
    app->run();
}

}  // namespace roundtrip
