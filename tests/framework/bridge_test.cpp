// The command bridge without a window: judgement before any handler, routing, rejection texts,
// and answers that reach the web view only on the main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "bridge_fixture.hpp"
#include "framework/bridge.hpp"
#include "framework/page_message.hpp"

namespace framework_test {
namespace {

using framework::answer_script;

// The document token every message of these tests carries.
constexpr const char* DOC = "d1";

// Names where a call should land: the fixture's handlers (handler_calls), the probe (probe.calls),
// the window plugin (seen as a window closed on the fake host), the shell plugin, or none.
// shell_plugin and nobody are checked only through zero counts on the other three and through the
// answer.
enum class Route { handler, plugin, window_plugin, shell_plugin, nobody };

// Each case sends the same arguments, {"label":"main"}. resolved chooses between a resolving
// answer whose payload is a JSON value and a rejecting one whose payload is the error text.
struct RoutingCase {
    const char* command;
    const char* address;
    const char* window;
    Route route;
    bool resolved;
    std::string payload;  // JSON value when resolved, text when rejected
};

// gtest calls this to print a parameter in failure messages, instead of dumping its bytes.
void PrintTo(const RoutingCase& c, std::ostream* out) {
    *out << c.command << " from " << c.window << " at " << c.address;
}

// "plugin:window|close" from "main" at app://localhost/ -> "3_plugin_window_close_main_app".
std::string case_name(const testing::TestParamInfo<RoutingCase>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.command + "_" + info.param.window +
                       "_" + std::string(info.param.address).substr(0, std::string(info.param.address).find(':'));
    // gtest accepts only letters, digits and underscores in parameter names, so every other
    // character, such as ':' and '|' in "plugin:window|close", becomes '_'.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class Routing : public testing::TestWithParam<RoutingCase> {};

TEST_P(Routing, JudgedBeforeAnyHandlerAndAnsweredOnce) {
    const RoutingCase& c = GetParam();
    BridgeFixture f;
    // The command is spliced into the message text unescaped; every command in the cases is plain
    // text that needs no JSON escaping.
    f.send(R"({"document":"d1","id":41,"cmd":")" + std::string(c.command) + R"(","args":{"label":"main"}})", c.address,
           c.window);

    // These counts are checked before the queue runs, so routing happens inside send; a rejected
    // case shows no sink was reached before the judgement.
    EXPECT_EQ(f.handler_calls.size(), c.route == Route::handler ? 1u : 0u);
    EXPECT_EQ(f.probe.calls.size(), c.route == Route::plugin ? 1u : 0u);
    EXPECT_EQ(f.host.closed.size(), c.route == Route::window_plugin ? 1u : 0u);

    // Only the answer's evaluation waits for the queue. Exactly one script must result, and it
    // must go to the web view labelled as the sending window.
    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 1u);
    EXPECT_EQ(f.evaluated[0].webview_label, c.window);
    EXPECT_EQ(f.evaluated[0].script, answer_script(DOC, 41, c.resolved, c.payload));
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
    // Sent from a loopback page at port 5000 in window "w7", a window that only the loopback grant
    // covers.
    BridgeFixture f;
    f.send(R"({"document":"d1","id":1,"cmd":"plugin:probe|record","args":{"x":[1,2]}})", "http://127.0.0.1:5000/",
           "w7");
    ASSERT_EQ(f.probe.calls.size(), 1u);
    const RecordedCall& call = f.probe.calls[0];
    // The plugin receives the command without its "plugin:probe|" prefix, and the arguments as
    // compact JSON text.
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
    // Three closes in turn: one naming "second", one with no label, which closes the calling
    // window "main", and one naming "gone", a label not in host.existing.
    f.send(R"({"document":"d1","id":2,"cmd":"plugin:window|close","args":{"label":"second"}})");
    f.send(R"({"document":"d1","id":3,"cmd":"plugin:window|close","args":{}})");
    f.send(R"({"document":"d1","id":4,"cmd":"plugin:window|close","args":{"label":"gone"}})");
    // Only the two successful closes are recorded, in the order they were sent.
    EXPECT_EQ(f.host.closed, (std::vector<std::string>{"second", "main"}));
    f.queue.run_pending();
    // All three answers wait in the queue; the third, for call 4, carries the host's failure.
    ASSERT_EQ(f.evaluated.size(), 3u);
    EXPECT_EQ(f.evaluated[2].script, answer_script(DOC, 4, false, "window not found: gone"));
}

TEST(Bridge, AnswerFromAWorkerIsEvaluatedOnlyOnTheMainThread) {
    BridgeFixture f;
    // "worker" is answered from another thread of the two-thread runtime, so nothing is queued yet
    // when send returns.
    f.send(R"({"document":"d1","id":9,"cmd":"worker"})");
    ASSERT_EQ(f.handler_calls.size(), 1u);
    // run_next blocks until the worker posts the answer and then runs it here, which is why the
    // recorded thread is the test's own.
    f.queue.run_next();  // waits for the worker's answer
    ASSERT_EQ(f.evaluated.size(), 1u);
    EXPECT_EQ(f.evaluated[0].thread, f.main_thread);
    EXPECT_EQ(f.evaluated[0].script, answer_script(DOC, 9, true, R"({"answered_on":"worker"})"));
}

TEST(Bridge, ManyAnswersFromWorkersAllArriveEachOnce) {
    BridgeFixture f;
    constexpr int calls = 50;
    // 50 calls run at once on two workers, so answers arrive in any order; both lists are sorted
    // before they are compared.
    for (int id = 1; id <= calls; ++id) f.send(R"({"document":"d1","id":)" + std::to_string(id) + R"(,"cmd":"worker"})");
    for (int i = 0; i < calls; ++i) f.queue.run_next();
    std::vector<std::string> scripts;
    for (const Evaluated& e : f.evaluated) {
        EXPECT_EQ(e.thread, f.main_thread);
        scripts.push_back(e.script);
    }
    std::ranges::sort(scripts);
    std::vector<std::string> expected;
    for (int id = 1; id <= calls; ++id) {
        expected.push_back(answer_script(DOC, static_cast<std::uint64_t>(id), true, R"({"answered_on":"worker"})"));
    }
    std::ranges::sort(expected);
    EXPECT_EQ(scripts, expected);
    // Exactly 50 run_next calls emptied the queue, so no answer was posted twice.
    EXPECT_EQ(f.queue.size(), 0u);
}

TEST(Bridge, MessagesWithoutAUsableIdAreNotAnswered) {
    // Text that is not JSON, an array, an empty object, and an id that is negative, a string or a
    // fraction: none of these leaves a call id to answer, so nothing is queued and no handler
    // runs.
    for (const char* message : {"not json", "[]", "{}", R"({"document":"d1","id":-1,"cmd":"echo"})",
                                R"({"document":"d1","id":"3","cmd":"echo"})", R"({"document":"d1","id":1.5,"cmd":"echo"})"}) {
        BridgeFixture f;
        f.send(message);
        EXPECT_EQ(f.queue.size(), 0u) << message;
        EXPECT_TRUE(f.handler_calls.empty()) << message;
    }
}

TEST(Bridge, DroppedMessagesSayWhyOnStandardError) {
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "webframe: dropped a page message that is not JSON\n"},
        {R"({"document":"d1","cmd":"echo"})", "webframe: dropped a page message without a call id\n"},
        {R"({"id":4,"cmd":"echo"})", "webframe: dropped page call 4 without a document token\n"},
        {R"({"id":4,"document":"","cmd":"echo"})", "webframe: dropped page call 4 without a document token\n"},
    };
    for (const auto& [message, log] : cases) {
        BridgeFixture f;
        testing::internal::CaptureStderr();
        f.send(message);
        // The report must match exactly, trailing newline included, and a dropped message queues
        // nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), log) << message;
        EXPECT_EQ(f.queue.size(), 0u) << message;
    }
}

TEST(Bridge, AnswersNameTheDocumentThatAsked) {
    BridgeFixture f;
    f.send(R"({"document":"first","id":1,"cmd":"echo","args":{"n":1}})");
    // The same call id comes from two documents; the second puts its token last, showing member
    // order does not matter. Each answer names its own document.
    f.send(R"({"id":1,"cmd":"echo","args":{"n":2},"document":"second"})");
    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 2u);
    EXPECT_EQ(f.evaluated[0].script, answer_script("first", 1, true, R"({"n":1})"));
    EXPECT_EQ(f.evaluated[1].script, answer_script("second", 1, true, R"({"n":2})"));
}

// Nested arrays `depth` deep: "[[...]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Bridge, DeepMessagesAreRejectedWithoutTouchingTheirArguments) {
    // 511 nested arrays inside the message object make 512 levels and pass; 512 arrays make 513
    // and are rejected.
    const std::string too_deep = "Invalid page call: nested deeper than 512 levels";
    struct Case {
        std::string message;
        const char* address;
        bool handled;
        std::string answer;  // JSON value when handled, else the rejection text
    };
    const Case cases[] = {
        // Deep enough to overflow any stack a recursive writer would use on it.
        {R"({"document":"d1","id":3,"cmd":"echo","args":)" + nested(80000) + "}", OWN_PAGE, false, too_deep},
        {R"({"document":"d1","id":3,"cmd":"echo","args":)" + nested(80000) + "}", "http://example.com/",
         false, too_deep},
        {R"({"args":{"a":)" + nested(80000) + R"(},"cmd":"echo","id":3,"document":"d1"})", OWN_PAGE, false,
         too_deep},
        {R"({"document":"d1","id":3,"cmd":"echo","args":)" + nested(512) + "}", OWN_PAGE, false, too_deep},
        {R"({"document":"d1","id":3,"cmd":"echo","args":)" + nested(511) + "}", OWN_PAGE, true, nested(511)},
    };
    for (const Case& c : cases) {
        BridgeFixture f;
        f.send(c.message, c.address);
        // The message size is printed instead of the message, which can be some 160000 characters
        // long.
        EXPECT_EQ(f.handler_calls.size(), c.handled ? 1u : 0u) << c.message.size();
        f.queue.run_pending();
        ASSERT_EQ(f.evaluated.size(), 1u);
        EXPECT_EQ(f.evaluated[0].script, answer_script(DOC, 3, c.handled, c.answer)) << c.message.size();
    }
}

TEST(Bridge, LoneSurrogatesAndBytesThatAreNotUtf8AreRejectedWithTheCallId) {
    const std::string refused =
        "Invalid page call: the message holds a lone surrogate or bytes that are not UTF-8";
    // What JSON.stringify writes for strings holding half a surrogate pair, and raw bytes.
    const std::pair<std::string, bool> cases[] = {
        {R"({"document":"d1","id":12,"cmd":"echo","args":{"s":"\ud800"}})", false},
        {R"({"document":"d1","id":12,"cmd":"echo","args":{"s":"x\udc00y"}})", false},
        {R"({"document":"d1","id":12,"cmd":"echo\ud83d","args":{}})", false},
        {R"({"document":"d1","id":12,"cmd":"echo","args":{"s":"\ud800\u0041"}})", false},
        {"{\"document\":\"d1\",\"id\":12,\"cmd\":\"echo\",\"args\":{\"s\":\"\xFF\"}}", false},
        // A whole pair, and an escaped backslash before "ud800", are sound.
        {R"({"document":"d1","id":12,"cmd":"echo","args":{"s":"\ud83d\ude00"}})", true},
        {R"({"document":"d1","id":12,"cmd":"echo","args":{"s":"\\ud800"}})", true},
    };
    for (const auto& [message, sound] : cases) {
        BridgeFixture f;
        f.send(message);
        EXPECT_EQ(f.handler_calls.size(), sound ? 1u : 0u) << message;
        f.queue.run_pending();
        ASSERT_EQ(f.evaluated.size(), 1u) << message;
        if (!sound) EXPECT_EQ(f.evaluated[0].script, answer_script(DOC, 12, false, refused)) << message;
        else EXPECT_NE(f.evaluated[0].script.find(".answer(12,true,"), std::string::npos) << message;
    }
}

TEST(Bridge, MessageWithoutCommandIsRejected) {
    BridgeFixture f;
    f.send(R"({"document":"d1","id":5,"args":{}})");
    // A "cmd" that is a number counts as no command, just like a missing one.
    f.send(R"({"document":"d1","id":6,"cmd":7})");
    f.queue.run_pending();
    ASSERT_EQ(f.evaluated.size(), 2u);
    EXPECT_EQ(f.evaluated[0].script, answer_script(DOC, 5, false, "Invalid page call: no command name"));
    EXPECT_EQ(f.evaluated[1].script, answer_script(DOC, 6, false, "Invalid page call: no command name"));
    EXPECT_TRUE(f.handler_calls.empty());
}

TEST(Bridge, MissingArgumentsArriveAsAnEmptyObject) {
    BridgeFixture f;
    f.send(R"({"document":"d1","id":7,"cmd":"echo"})");
    // Missing "args" and "args":null both reach the handler as "{}".
    f.send(R"({"document":"d1","id":8,"cmd":"echo","args":null})");
    ASSERT_EQ(f.handler_calls.size(), 2u);
    EXPECT_EQ(f.handler_calls[0].args_json, "{}");
    EXPECT_EQ(f.handler_calls[1].args_json, "{}");
}

}  // namespace
}  // namespace framework_test

namespace framework_test {
namespace {

// A token at the limit names the document its answer goes to; one longer is no token, and the
// call cannot be answered.
TEST(Bridge, DocumentTokensUpToTheLimitAreAnswered) {
    // MAX_DOCUMENT_TOKEN comes from the framework; a token of exactly that length is answered
    // under its own name.
    const std::string at_limit(framework::MAX_DOCUMENT_TOKEN, 't');
    const std::string over_limit(framework::MAX_DOCUMENT_TOKEN + 1, 't');
    {
        BridgeFixture f;
        f.send(R"({"id":9,"cmd":"echo","args":{},"document":")" + at_limit + R"("})");
        EXPECT_EQ(f.handler_calls.size(), 1u);
        f.queue.run_pending();
        ASSERT_EQ(f.evaluated.size(), 1u);
        EXPECT_EQ(f.evaluated[0].script, answer_script(at_limit, 9, true, "{}"));
    }
    BridgeFixture f;
    testing::internal::CaptureStderr();
    f.send(R"({"id":9,"cmd":"echo","args":{},"document":")" + over_limit + R"("})");
    // A token one character too long gets the same report as a missing token, and no handler runs.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "webframe: dropped page call 9 without a document token\n");
    EXPECT_TRUE(f.handler_calls.empty());
    f.queue.run_pending();
    // Nothing is evaluated, because the call has no document to be answered in.
    EXPECT_TRUE(f.evaluated.empty());
}

}  // namespace
}  // namespace framework_test
