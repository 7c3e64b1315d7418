#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "commands/dispatch.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace commands;

struct Answer {
    bool resolved;
    std::string payload;
};

struct Dispatcher : ::testing::Test {
    framework::StateRegistry registry;
    framework::AsyncRuntime runtime{2};
    framework::AppHandle app{registry, runtime};
    SharedInstallState state = std::make_shared<InstallState>();

    Dispatcher() { registry.manage<SharedInstallState>(state); }

    std::pair<bool, std::future<Answer>> call(std::string name, std::string args = "{}") {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        framework::AnswerChannel channel([promise](bool resolved, std::string payload) {
            promise->set_value({resolved, std::move(payload)});
        });
        const bool handled = dispatch_command(app, {std::move(name), std::move(args), std::move(channel), {}});
        return {handled, std::move(future)};
    }
};

TEST_F(Dispatcher, GetStatusBeforeAnyInstallAnswersTheEmptyStatus) {
    auto [handled, answer] = call("get_status");
    ASSERT_TRUE(handled);
    const Answer a = answer.get();
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.payload, R"({"stages":[],"done":false,"error":null})");
}

TEST_F(Dispatcher, GetStatusRejectsWithTheWritersMessageWhenATextIsNotUtf8) {
    *state->error.lock() = std::string("npm 失败: \xff\xfe");
    auto [handled, answer] = call("get_status");
    ASSERT_TRUE(handled);
    const Answer a = answer.get();
    EXPECT_FALSE(a.resolved);
    EXPECT_NE(a.payload.find("invalid UTF-8"), std::string::npos) << a.payload;
}

TEST_F(Dispatcher, StartInstallAnswersNullAndIgnoresItsArguments) {
    // The real steps run: give them an empty home of their own and no tools, so they fail fast
    // and touch nothing.
    test_support::TempHome home;
    test_support::ScopedEnv path("PATH", "/nonexistent");
    auto [handled, answer] = call("start_install", R"({"anything":[1,2,3]})");
    ASSERT_TRUE(handled);
    const Answer a = answer.get();
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.payload, "null");
    auto [h2, status] = call("get_status", "not even json");
    const auto reply = status.get();
    EXPECT_TRUE(reply.resolved);
    EXPECT_TRUE(reply.payload.starts_with(R"({"stages":[{"index":0,"name":"检测系统环境","status":)"))
        << reply.payload;

    // The install thread is detached: let it end before its home goes away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state->install_running.load()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the install thread did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(get_status(*state).error);
}

TEST(DispatcherWithoutState, TasksRejectWithTheMissingStateText) {
    framework::StateRegistry registry;
    framework::AsyncRuntime runtime{1};
    framework::AppHandle app{registry, runtime};
    std::promise<Answer> promise;
    auto future = promise.get_future();
    framework::AnswerChannel channel([&](bool resolved, std::string payload) {
        promise.set_value({resolved, std::move(payload)});
    });
    ASSERT_TRUE(dispatch_command(app, {"get_status", "{}", std::move(channel), {}}));
    const auto answer = future.get();
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.payload, "state not managed for field `state` on command `get_status`");
    runtime.join();
}

// The exit codes of a child that dispatched one name and came back; any other ending (exit code
// 0 from launch_main_program above all) means the process ended inside the dispatcher.
constexpr int HANDLED = 40, NOT_HANDLED = 41, ANSWERED_THOUGH_NOT_HANDLED = 42;

int dispatch_and_report(const std::string& name) {
    framework::StateRegistry registry;
    framework::AsyncRuntime runtime{1};
    framework::AppHandle app{registry, runtime};
    registry.manage<SharedInstallState>(std::make_shared<InstallState>());
    auto promise = std::make_shared<std::promise<void>>();
    auto answered = promise->get_future();
    framework::AnswerChannel channel([promise](bool, std::string) { promise->set_value(); });
    promise.reset();
    if (dispatch_command(app, {name, "{}", std::move(channel), {}})) return HANDLED;
    // Released unanswered: the channel, and the promise with it, is gone without a value.
    try {
        answered.get();
        return ANSWERED_THOUGH_NOT_HANDLED;
    } catch (const std::future_error&) {
        return NOT_HANDLED;
    }
}

// Dispatches in a child process, so that a name that reaches launch_main_program ends the child
// and shows here as its exit status instead of ending the test with exit code 0.
int dispatch_in_child(const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) std::_Exit(dispatch_and_report(name));
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CommandNames, OnlyTheExactNamesAreHandledAndOnlyTheLaunchEndsTheProcess) {
    // Whatever the launch starts finds no programs and no launcher in an empty home.
    test_support::TempHome home;
    test_support::ScopedEnv path("PATH", "/nonexistent");
    struct Case {
        std::string name;
        int outcome;
    };
    const Case cases[] = {
        {"get_status", HANDLED},
        {"start_install", HANDLED},
        {"launch_main_program", 0},
        // of the same byte length as a real name
        {"get_statuS", NOT_HANDLED},
        {"Get_status", NOT_HANDLED},
        {"get-status", NOT_HANDLED},
        {std::string("get_statu\0", 10), NOT_HANDLED},
        {"start_instalL", NOT_HANDLED},
        {"start-install", NOT_HANDLED},
        {"Start_install", NOT_HANDLED},
        {"launch_main_Program", NOT_HANDLED},
        {"launch_main_progran", NOT_HANDLED},
        {"Launch_main_program", NOT_HANDLED},
        {"launch-main-program", NOT_HANDLED},
        {"launch_main_progra ", NOT_HANDLED},
        {std::string("launch_main_progra\0", 19), NOT_HANDLED},
        // longer or shorter
        {"get_status ", NOT_HANDLED},
        {" get_status", NOT_HANDLED},
        {"get_statu", NOT_HANDLED},
        {"get_statuss", NOT_HANDLED},
        {"START_INSTALL", NOT_HANDLED},
        {"start_install\n", NOT_HANDLED},
        {"start_instal", NOT_HANDLED},
        {"launch_main_programs", NOT_HANDLED},
        {"launch_main_progra", NOT_HANDLED},
        {"", NOT_HANDLED},
        {"plugin:window|close", NOT_HANDLED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch_in_child(c.name), c.outcome) << '"' << c.name << "\" (" << c.name.size() << " bytes)";
    }
}

}  // namespace
