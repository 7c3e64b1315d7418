// A small program on the framework for the window tests: test pages of its own served from its
// own asset provider, own commands ("echo" answered from a worker thread, "hold" answered only by
// a later "release"), and a "probe" plugin through which the page reports what it saw. Each report
// is printed as one line "REPORT <json>".
//
// Usage: window_test_app            shows the own page app://localhost/index.html
//        window_test_app <page>     shows the own page app://localhost/<page>
//        window_test_app <address>  shows a remote page at that address (http://...)
// WINDOW_TEST_SERVER: the address the own pages' "__SERVER__" stands for.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/builder.hpp"
#include "framework/fatal.hpp"
#include "framework/page_api_scripts.hpp"
#include "framework/shell_plugin.hpp"
#include "navigation_pages.hpp"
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
        static const std::map<std::string_view, std::string_view> pages{
            {"/index.html", window_test::OWN_PAGE},       {"/frames.html", window_test::FRAMES_PAGE},
            {"/reload.html", window_test::RELOAD_PAGE},   {"/landing.html", window_test::LANDING_PAGE},
            {"/escape.html", window_test::ESCAPE_PAGE},   {"/menu.html", window_test::MENU_PAGE},
            {"/navigate.html", window_test::NAVIGATE_PAGE}, {"/judged.html", window_test::JUDGED_PAGE},
            {"/inner.html", window_test::INNER_PAGE},      {"/nul.html", window_test::NUL_PAGE},
        };
        const auto page = pages.find(request_path);
        if (page == pages.end()) return std::nullopt;
        std::string text(page->second);
        const char* server = std::getenv("WINDOW_TEST_SERVER");
        for (std::size_t at; server && (at = text.find("__SERVER__")) != std::string::npos;) {
            text.replace(at, std::string_view("__SERVER__").size(), server);
        }
        return std::vector<std::uint8_t>(text.begin(), text.end());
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
        if (call.command == "origin") {
            // How the bridge judged the calling page: by the grant that applied.
            const bool own = !call.call.grants.empty() && call.call.grants.front().local_origin;
            print_line(std::string("ORIGIN ") + (own ? "own " : "remote ") + call.call.args_json);
            call.call.answer.resolve("null");
            return true;
        }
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
    const CommandGrant localhost{{"main"}, {}, false, {"http://localhost:*"}};
    ResolvedAuthority resolved;
    resolved.allowed["plugin:window|close"] = {main_local};
    resolved.allowed["plugin:probe|report"] = {main_local, loopback, localhost};
    resolved.allowed["plugin:probe|origin"] = {main_local, loopback};
    return Authority({}, std::move(resolved));
}

AppContext test_context(std::string_view page) {
    WindowConfig window;
    window.label = "main";
    window.url = page.starts_with("http") ? WindowUrl{WindowUrl::Kind::external, std::string(page)}
                                          : WindowUrl{WindowUrl::Kind::app_page, std::string(page)};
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

// Calls "hold" keeps open until "release" answers them, in the order they came, with their
// arguments; then "release" itself is answered.
class HeldCalls {
public:
    void hold(PageCall call) {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(call));
    }
    void release(PageCall call) {
        std::vector<PageCall> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (PageCall& waiting : held) waiting.answer.resolve(waiting.args_json);
        call.answer.resolve(std::to_string(held.size()));
    }

private:
    std::mutex mutex_;
    std::vector<PageCall> held_;
};

// "echo": dispatched on the main thread, answered from a worker with the arguments and where each
// half ran.
bool handle_command(AppHandle& app, PageCall call, std::thread::id main_thread) {
    static HeldCalls held;
    if (call.command == "hold") {
        held.hold(std::move(call));
        return true;
    }
    if (call.command == "release") {
        held.release(std::move(call));
        return true;
    }
    if (call.command != "echo") return false;
    print_line("ECHO " + call.args_json);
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
    auto app = std::move(builder).build(test_context(argc > 1 ? argv[1] : "index.html"));
    if (!app) fatal_error("cannot build the test application: " + app.error());
    app->run();
}
