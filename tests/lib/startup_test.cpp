// Start-up as run puts it together: the start-up event once the window exists, the shell plugin
// answering its own commands, and the context made on its own thread with an 8 MiB stack.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <mutex>
#include <string>
#include <vector>

#include "app_config/manifests.hpp"
#include "app_config/resolved_authority.hpp"
#include "framework/backend.hpp"
#include "lib/run.hpp"
#include "log/log.hpp"

namespace {

// Thrown by the test backend's event loop once its start has run, to come back to the test.
struct EventLoopEnded {};

// A window system that records what the framework asks of it and answers on the calling thread.
class TestBackend final : public framework::Backend {
public:
    std::expected<void, std::string> start(framework::BackendSetup given) override {
        setup = std::move(given);
        return {};
    }
    [[noreturn]] void run(std::function<void()> at_start) override {
        at_start();
        throw EventLoopEnded{};
    }
    std::expected<void, std::string> create_window(const framework::WindowSetup& window) override {
        windows.push_back(window.config->label);
        return {};
    }
    bool close_window(std::string_view) override { return false; }
    void evaluate_script(const std::string&, const std::string& script) override { scripts.push_back(script); }
    void post_to_main(std::function<void()> task) override { task(); }

    framework::BackendSetup setup;
    std::vector<std::string> windows;
    std::vector<std::string> scripts;
};

TestBackend* backend = nullptr;

// Names and stack sizes of the threads that named themselves, each read on the thread itself.
struct NamedThread {
    std::string name;
    std::size_t stack_bytes;
};
std::mutex named_lock;
std::vector<NamedThread> named_threads;

}  // namespace

std::unique_ptr<framework::Backend> framework::make_platform_backend() {
    auto made = std::make_unique<TestBackend>();
    backend = made.get();
    return made;
}

// Stands in for the C library's, which it calls, to see the thread that the platform layer names.
extern "C" int pthread_setname_np(pthread_t thread, const char* name) {
    if (pthread_equal(thread, pthread_self())) {
        pthread_attr_t attr;
        std::size_t stack = 0;
        if (pthread_getattr_np(thread, &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        const std::lock_guard guard(named_lock);
        named_threads.push_back({name, stack});
    }
    using SetName = int (*)(pthread_t, const char*);
    static const auto real = reinterpret_cast<SetName>(dlsym(RTLD_NEXT, "pthread_setname_np"));
    return real ? real(thread, name) : 0;
}

namespace {

TEST(Startup, TheStartupHookLogsOneInfoEventOnceTheWindowMainExists) {
    framework::Builder builder;
    lib::assemble(builder);
    std::vector<logging::Event> events;
    std::vector<std::vector<std::string>> windows_then;
    logging::attach_sink([&](const logging::Event& event) {
        events.push_back(event);
        windows_then.push_back(backend->windows);
    });
    auto app = std::move(builder).build(lib::make_context());
    ASSERT_TRUE(app) << app.error();
    EXPECT_TRUE(events.empty()) << "nothing is logged before the event loop starts";
    EXPECT_THROW(app->run(), EventLoopEnded);
    logging::attach_sink({});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, logging::Level::info);
    EXPECT_EQ(events[0].target, "stelvane_setup_lib");
    EXPECT_EQ(events[0].message, "安装器启动");
    EXPECT_EQ(windows_then[0], std::vector<std::string>{"main"});
}

TEST(Startup, TheShellPluginIsRegisteredAndAnswersItsOwnCommands) {
    framework::Builder builder;
    lib::assemble(builder);
    framework::AppContext context = lib::make_context();
    // The program's capabilities refuse every shell command before any plugin sees it, so this
    // context grants one, to reach the plugin registered under "shell".
    framework::ResolvedAuthority granted = app_config::resolved_authority();
    granted.allowed["plugin:shell|open"].push_back({{"main"}, {"main"}, true, {}});
    context.authority = framework::Authority(app_config::build_permission_manifests(), std::move(granted));
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app) << app.error();

    backend->setup.on_message("main", "main", R"({"id":7,"cmd":"plugin:shell|open","args":{"path":"https://example.org"}})",
                              "app://localhost/index.html");
    ASSERT_EQ(backend->scripts.size(), 1u);
    const std::string& answer = backend->scripts[0];
    EXPECT_NE(answer.find("answer(7,false,"), std::string::npos) << answer;
    EXPECT_NE(answer.find("the shell plugin's scope allows nothing"), std::string::npos) << answer;
}

TEST(Startup, TheContextIsMadeOnAThreadOfItsOwnWithAn8MiBStackAndItsName) {
    // The usual default stack is 8 MiB too (the stack limit's default): a smaller default shows
    // that the size is the thread's own.
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 1u << 20);
    ASSERT_EQ(pthread_setattr_default_np(&small), 0);
    pthread_attr_destroy(&small);
    {
        const std::lock_guard guard(named_lock);
        named_threads.clear();
    }
    const framework::AppContext context = lib::make_context();
    EXPECT_EQ(context.config.windows.size(), 1u);
    const std::lock_guard guard(named_lock);
    ASSERT_EQ(named_threads.size(), 1u);
    EXPECT_EQ(named_threads[0].name, lib::CONTEXT_THREAD_NAME);
    EXPECT_EQ(named_threads[0].stack_bytes, 8u * 1024 * 1024);
}

}  // namespace
