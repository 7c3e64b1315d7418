// The command bridge without a window: judgement before any handler, routing, rejection texts,
// and answers that reach the web view only on the main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "bridge_fixture.hpp"
#include "framework/bridge.hpp"

namespace framework_test {
namespace {

using framework::answer_script;

enum class Route { handler, plugin, window_plugin, shell_plugin, nobody };

struct RoutingCase {
    const char* command;
    const char* address;
    const char* window;
    Route route;
    bool resolved;
    std::string payload;  // JSON value when resolved, text when rejected
};

void PrintTo(const RoutingCase& c, std::ostream* out) {
    *out << c.command << " from " << c.window << " at " << c.address;
}

// "plugin:window|close" from "main" at app://localhost/ -> "3_plugin_window_close_main_app".
std::string case_name(const testing::TestParamInfo<RoutingCase>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.command + "_" + info.param.window +
                       "_" + std::string(info.param.address).substr(0, std::string(info.param.address).find(':'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class Routing : public testing::TestWithParam<RoutingCase> {};

TEST_P(Routing, JudgedBeforeAnyHandlerAndAnsweredOnce) {
    const RoutingCase& c = GetParam();
    BridgeFixture f;
    f.send(R"({"id":41,"cmd":")" + std::string(c.command) + R"(","args":{"label":"main"}})", c.address,
           c.window);

    EXPECT_EQ(f.handler_calls.size(), c.route == Route::handler ? 1u : 0u);
    EXPECT_EQ(f.probe.calls.size(), c.route == Route::plugin ? 1u : 0u);
    EXPECT_EQ(f.host.closed.size(), c.route == Route::window_plugin ? 1u : 0u);

    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 1u);
    EXPECT_EQ(f.evaluated[0].webview_label, c.window);
    EXPECT_EQ(f.evaluated[0].script, answer_script(41, c.resolved, c.payload));
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, Routing,
    testing::Values(
        RoutingCase{"echo", OWN_PAGE, "main", Route::handler, true, R"({"label":"main"})"},
        RoutingCase{"echo", OWN_PAGE, "other", Route::handler, true, R"({"label":"main"})"},
        RoutingCase{"echo", "app://localhost", "main", Route::handler, true, R"({"label":"main"})"},
        RoutingCase{"nope", OWN_PAGE, "main", Route::handler, false, "Command nope not found"},
        RoutingCase{"Echo", OWN_PAGE, "main", Route::handler, false, "Command Echo not found"},
        RoutingCase{"echo", "http://127.0.0.1:8080/", "main", Route::nobody, false,
                    "Command echo not allowed by ACL"},
        RoutingCase{"echo", "app://localhost.example.com/", "main", Route::nobody, false,
                    "Command echo not allowed by ACL"},
        RoutingCase{"plugin:window|close", OWN_PAGE, "main", Route::window_plugin, true, "null"},
        RoutingCase{"plugin:window|close", OWN_PAGE, "other", Route::nobody, false,
                    "Command plugin:window|close not allowed by ACL"},
        RoutingCase{"plugin:window|close", "http://127.0.0.1:8080/", "main", Route::nobody, false,
                    "Command plugin:window|close not allowed by ACL"},
        RoutingCase{"plugin:window|minimize", OWN_PAGE, "main", Route::nobody, false,
                    "Command plugin:window|minimize not allowed by ACL"},
        RoutingCase{"plugin:probe|record", OWN_PAGE, "main", Route::plugin, true, "\"recorded\""},
        RoutingCase{"plugin:probe|record", "http://127.0.0.1:9999/page", "any", Route::plugin, true,
                    "\"recorded\""},
        RoutingCase{"plugin:probe|record", "http://example.com/", "main", Route::nobody, false,
                    "Command plugin:probe|record not allowed by ACL"},
        RoutingCase{"plugin:probe|denied_too", OWN_PAGE, "main", Route::nobody, false,
                    "Command plugin:probe|denied_too not allowed by ACL"},
        RoutingCase{"plugin:probe|unknown", OWN_PAGE, "main", Route::nobody, false,
                    "Command plugin:probe|unknown not found"},
        RoutingCase{"plugin:missing|thing", OWN_PAGE, "main", Route::nobody, false,
                    "Command plugin:missing|thing not found"},
        RoutingCase{"plugin:shell|open", OWN_PAGE, "main", Route::nobody, false,
                    "Command plugin:shell|open not allowed by ACL"},
        RoutingCase{"plugin:shell|execute", OWN_PAGE, "main", Route::shell_plugin, false,
                    "execute is not permitted: the shell plugin's scope allows nothing"}),
    case_name);

TEST(Bridge, PluginGetsOnlyTheGrantsThatApplied) {
    BridgeFixture f;
    f.send(R"({"id":1,"cmd":"plugin:probe|record","args":{"x":[1,2]}})", "http://127.0.0.1:5000/",
           "w7");
    ASSERT_EQ(f.probe.calls.size(), 1u);
    const RecordedCall& call = f.probe.calls[0];
    EXPECT_EQ(call.command, "record");
    EXPECT_EQ(call.args_json, R"({"x":[1,2]})");
    EXPECT_EQ(call.window_label, "w7");
    ASSERT_EQ(call.grants.size(), 1u);
    EXPECT_FALSE(call.grants[0].local_origin);
    EXPECT_EQ(call.grants[0].remote_urls, std::vector<std::string>{"http://127.0.0.1:*"});
}

TEST(Bridge, WindowCloseTargetsTheLabelItNames) {
    BridgeFixture f;
    f.host.existing = {"main", "second"};
    f.send(R"({"id":2,"cmd":"plugin:window|close","args":{"label":"second"}})");
    f.send(R"({"id":3,"cmd":"plugin:window|close","args":{}})");
    f.send(R"({"id":4,"cmd":"plugin:window|close","args":{"label":"gone"}})");
    EXPECT_EQ(f.host.closed, (std::vector<std::string>{"second", "main"}));
    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 3u);
    EXPECT_EQ(f.evaluated[2].script, answer_script(4, false, "window not found: gone"));
}

TEST(Bridge, AnswerFromAWorkerIsEvaluatedOnlyOnTheMainThread) {
    BridgeFixture f;
    f.send(R"({"id":9,"cmd":"worker"})");
    ASSERT_EQ(f.handler_calls.size(), 1u);
    f.queue.run_next();  // waits for the worker's answer
    ASSERT_EQ(f.evaluated.size(), 1u);
    EXPECT_EQ(f.evaluated[0].thread, f.main_thread);
    EXPECT_EQ(f.evaluated[0].script, answer_script(9, true, R"({"answered_on":"worker"})"));
}

TEST(Bridge, ManyAnswersFromWorkersAllArriveEachOnce) {
    BridgeFixture f;
    constexpr int calls = 50;
    for (int id = 1; id <= calls; ++id) f.send(R"({"id":)" + std::to_string(id) + R"(,"cmd":"worker"})");
    for (int i = 0; i < calls; ++i) f.queue.run_next();
    std::vector<std::string> scripts;
    for (const Evaluated& e : f.evaluated) {
        EXPECT_EQ(e.thread, f.main_thread);
        scripts.push_back(e.script);
    }
    std::ranges::sort(scripts);
    std::vector<std::string> expected;
    for (int id = 1; id <= calls; ++id) {
        expected.push_back(answer_script(static_cast<std::uint64_t>(id), true, R"({"answered_on":"worker"})"));
    }
    std::ranges::sort(expected);
    EXPECT_EQ(scripts, expected);
    EXPECT_EQ(f.queue.size(), 0u);
}

TEST(Bridge, MessagesWithoutAUsableIdAreNotAnswered) {
    for (const char* message : {"not json", "[]", "{}", R"({"id":-1,"cmd":"echo"})",
                                R"({"id":"3","cmd":"echo"})", R"({"id":1.5,"cmd":"echo"})"}) {
        BridgeFixture f;
        f.send(message);
        EXPECT_EQ(f.queue.size(), 0u) << message;
        EXPECT_TRUE(f.handler_calls.empty()) << message;
    }
}

TEST(Bridge, MessageWithoutCommandIsRejected) {
    BridgeFixture f;
    f.send(R"({"id":5,"args":{}})");
    f.send(R"({"id":6,"cmd":7})");
    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 2u);
    EXPECT_EQ(f.evaluated[0].script, answer_script(5, false, "Invalid page call: no command name"));
    EXPECT_EQ(f.evaluated[1].script, answer_script(6, false, "Invalid page call: no command name"));
    EXPECT_TRUE(f.handler_calls.empty());
}

TEST(Bridge, MissingArgumentsArriveAsAnEmptyObject) {
    BridgeFixture f;
    f.send(R"({"id":7,"cmd":"echo"})");
    f.send(R"({"id":8,"cmd":"echo","args":null})");
    ASSERT_EQ(f.handler_calls.size(), 2u);
    EXPECT_EQ(f.handler_calls[0].args_json, "{}");
    EXPECT_EQ(f.handler_calls[1].args_json, "{}");
}

}  // namespace
}  // namespace framework_test
