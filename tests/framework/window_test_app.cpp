// A small program on the framework for the window tests: a test page of its own served from its
// own asset provider, one own command answered from a worker thread, and a "probe" plugin through
// which the page reports what it saw. Each report is printed as one line "REPORT <json>".
//
// Usage: window_test_app            shows the own page app://localhost/index.html
//        window_test_app <address>  shows a remote page at that address

#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "framework/builder.hpp"
#include "framework/fatal.hpp"
#include "framework/page_api_scripts.hpp"
#include "framework/shell_plugin.hpp"
#include "test_page.hpp"

namespace {

using namespace framework;

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class TestAssets final : public AssetProvider {
public:
    void setup(AppHandle&) override { print_line("ASSETS SETUP"); }

    std::optional<std::vector<std::uint8_t>> get(std::string_view request_path) const override {
        if (request_path != "/index.html") return std::nullopt;
        const std::string_view page = window_test::OWN_PAGE;
        return std::vector<std::uint8_t>(page.begin(), page.end());
    }

    std::vector<StoredAsset> list() const override { return {}; }
    std::vector<HashSource> hash_sources(std::string_view) const override { return {}; }
};

// "plugin:probe|report": prints the page's report; with "close_after" it then closes the calling
// window, which a remote page may not do itself.
class ProbePlugin final : public Plugin {
public:
    std::string_view name() const override { return "probe"; }
    std::expected<void, std::string> initialize(PluginHost& host) override {
        host_ = &host;
        return {};
    }
    bool handle(PluginCall call) override {
        if (call.command != "report") return false;
        print_line("REPORT " + call.call.args_json);
        call.call.answer.resolve("null");
        if (call.call.args_json.find("\"close_after\":true") != std::string::npos) {
            host_->close_window(call.window_label);
        }
        return true;
    }

private:
    PluginHost* host_ = nullptr;
};

Authority test_authority() {
    const CommandGrant main_local{{"main"}, {}, true, {}};
    const CommandGrant loopback{{"main"}, {}, false, {"http://127.0.0.1:*"}};
    ResolvedAuthority resolved;
    resolved.allowed["plugin:window|close"] = {main_local};
    resolved.allowed["plugin:probe|report"] = {main_local, loopback};
    return Authority({}, std::move(resolved));
}

AppContext test_context(const char* remote_address) {
    WindowConfig window;
    window.label = "main";
    window.url = remote_address ? WindowUrl{WindowUrl::Kind::external, remote_address}
                                : WindowUrl{WindowUrl::Kind::app_page, "index.html"};
    window.title = "webframe window test";
    window.width = 400;
    window.height = 300;
    window.center = true;
    window.resizable = false;
    window.decorations = false;

    AppConfiguration config;
    config.product_name = "webframe window test";
    config.version = "0.1.0";
    config.identifier = "com.example.webframe-window-test";
    config.windows = {window};
    config.global_script_api = true;
    return AppContext{std::move(config), {}, {}, test_authority(), std::make_unique<TestAssets>(),
                      PAGE_API_SCRIPTS};
}

// "echo": dispatched on the main thread, answered from a worker with the arguments and where each
// half ran.
bool handle_command(AppHandle& app, PageCall call, std::thread::id main_thread) {
    if (call.command != "echo") return false;
    const bool dispatched_on_main = std::this_thread::get_id() == main_thread;
    app.runtime.spawn([call = std::move(call), dispatched_on_main, main_thread]() mutable {
        const bool answered_off_main = std::this_thread::get_id() != main_thread;
        call.answer.resolve(std::string(R"({"args":)") + call.args_json +
                            R"(,"dispatched_on_main":)" + (dispatched_on_main ? "true" : "false") +
                            R"(,"answered_off_main":)" + (answered_off_main ? "true" : "false") + "}");
    });
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::thread::id main_thread = std::this_thread::get_id();
    Builder builder;
    builder.plugin(make_shell_plugin()).plugin(std::make_unique<ProbePlugin>());
    builder.setup([](App& app) -> std::expected<void, std::string> {
        print_line("STARTED " + app.context().config.identifier);
        return {};
    });
    builder.invoke_handler([main_thread](AppHandle& app, PageCall call) {
        return handle_command(app, std::move(call), main_thread);
    });
    auto app = std::move(builder).build(test_context(argc > 1 ? argv[1] : nullptr));
    if (!app) fatal_error("cannot build the test application: " + app.error());
    app->run();
}
