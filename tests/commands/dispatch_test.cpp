#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "commands/dispatch.hpp"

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

TEST_F(Dispatcher, OtherNamesAreNotHandledAndNotAnswered) {
    const char* names[] = {"Get_status", "get_status ", "get_statu", "get_statuss", "START_INSTALL",
                           "start_install\n", "start_instal", "launch_main_programs", "launch_main_progra",
                           "Launch_main_program", " get_status", "", "plugin:window|close"};
    for (const char* name : names) {
        auto [handled, answer] = call(name);
        EXPECT_FALSE(handled) << '"' << name << '"';
        // The call was released without an answer: the promise is gone, never set.
        EXPECT_THROW(answer.get(), std::future_error) << name;
    }
}

TEST_F(Dispatcher, StartInstallAnswersNullAndIgnoresItsArguments) {
    // The real steps run: give them an empty home and no tools, so they fail fast and touch nothing.
    const auto home = std::filesystem::temp_directory_path() / "stelvane-dispatch-home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PATH", "/nonexistent", 1);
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

}  // namespace
