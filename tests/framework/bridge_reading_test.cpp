// A page message is read in one way: a NUL makes the text not JSON, and a message that repeats a
// member the bridge gives meaning to is never run, so that what is judged is what would run.

#include <gtest/gtest.h>

#include <string>

#include "bridge_fixture.hpp"
#include "framework/bridge.hpp"

namespace framework_test {
namespace {

using namespace std::string_literals;
using framework::answer_script;

enum class Outcome { handled, rejected, dropped };

struct ReadingCase {
    std::string message;
    Outcome outcome;
    std::string detail;  // handled: the arguments the handler got; rejected: the text; dropped: the report
};

void expect_outcome(const ReadingCase& c) {
    BridgeFixture f;
    testing::internal::CaptureStderr();
    f.send(c.message);
    const std::string report = testing::internal::GetCapturedStderr();
    f.queue.run_pending();
    EXPECT_TRUE(f.probe.calls.empty()) << c.message;
    EXPECT_TRUE(f.host.closed.empty()) << c.message;
    switch (c.outcome) {
        case Outcome::handled:
            ASSERT_EQ(f.handler_calls.size(), 1u) << c.message;
            EXPECT_EQ(f.handler_calls[0].args_json, c.detail) << c.message;
            ASSERT_EQ(f.evaluated.size(), 1u) << c.message;
            EXPECT_EQ(f.evaluated[0].script, answer_script("d1", 21, true, c.detail)) << c.message;
            break;
        case Outcome::rejected:
            EXPECT_TRUE(f.handler_calls.empty()) << c.message;
            ASSERT_EQ(f.evaluated.size(), 1u) << c.message;
            EXPECT_EQ(f.evaluated[0].script, answer_script("d1", 21, false, c.detail)) << c.message;
            break;
        case Outcome::dropped:
            EXPECT_TRUE(f.handler_calls.empty()) << c.message;
            EXPECT_TRUE(f.evaluated.empty()) << c.message;
            EXPECT_EQ(report, c.detail) << c.message;
            break;
    }
}

TEST(BridgeReading, ANulAnywhereMakesTheTextNotJson) {
    const std::string not_json = "webframe: dropped a page message that is not JSON\n";
    const std::string call = R"({"document":"d1","id":21,"cmd":"echo","args":{}})";
    const ReadingCase cases[] = {
        {call + "\0"s, Outcome::dropped, not_json},
        {call + "\0{\"cmd\":\"plugin:window|close\"}"s, Outcome::dropped, not_json},
        {call + "\0garbage"s, Outcome::dropped, not_json},
        {"\0"s + call, Outcome::dropped, not_json},
        {R"({"document":"d1","id":21,"cmd":"ec)"s + "\0"s + R"(ho","args":{}})", Outcome::dropped, not_json},
        {R"({"document":"d1","id":21,"cmd":"echo","args":{"s":"a)"s + "\0"s + R"(b"}})", Outcome::dropped, not_json},
        // Before the encoding is mended: the mended text would read as a call cut at the NUL.
        {R"({"document":"d1","id":21,"cmd":"echo","args":{"s":"\ud800"}})"s + "\0x"s, Outcome::dropped, not_json},
        // An escaped NUL is a character of the string, not a NUL in the text.
        {R"({"document":"d1","id":21,"cmd":"echo","args":{"s":"a\u0000b"}})", Outcome::handled,
         R"({"s":"a\u0000b"})"},
        {call, Outcome::handled, "{}"},
    };
    for (const ReadingCase& c : cases) expect_outcome(c);
}

TEST(BridgeReading, ARepeatedMemberIsRejectedWhereTheCallCanBeAnswered) {
    const auto repeats = [](const char* name) {
        return "Invalid page call: the message repeats the member \""s + name + "\"";
    };
    const ReadingCase cases[] = {
        {R"({"document":"d1","id":21,"cmd":"launch_main_program","cmd":5})", Outcome::rejected, repeats("cmd")},
        {R"({"document":"d1","id":21,"cmd":"plugin:window|minimize","cmd":"plugin:window|close"})",
         Outcome::rejected, repeats("cmd")},
        {R"({"document":"d1","id":21,"cmd":"plugin:window|close","cmd":"echo"})", Outcome::rejected,
         repeats("cmd")},
        {R"({"document":"d1","id":21,"cmd":"echo","cmd":"echo"})", Outcome::rejected, repeats("cmd")},
        {R"({"document":"d1","id":21,"cmd":"echo","args":{"label":"main"},"args":{"label":"x"}})",
         Outcome::rejected, repeats("args")},
        {R"({"document":"d1","id":21,"cmd":"echo","args":null,"args":{}})", Outcome::rejected, repeats("args")},
        {R"({"args":1,"document":"d1","id":21,"cmd":"echo","cmd":"x","args":2})", Outcome::rejected,
         repeats("cmd")},
        {R"({"document":"d1","id":21,"cmd":"echo","cmd":"\ud800"})", Outcome::rejected, repeats("cmd")},
        // Below the top level, and other names at it, the document tree's reading is the only one.
        {R"({"document":"d1","id":21,"cmd":"echo","args":{"id":1,"id":2,"cmd":"x","cmd":"y"}})",
         Outcome::handled, R"({"cmd":"y","id":2})"},
        {R"({"document":"d1","id":21,"cmd":"echo","x":1,"x":2})", Outcome::handled, "{}"},
    };
    for (const ReadingCase& c : cases) expect_outcome(c);
}

// A repeated id or token has no one reading: an answer to either could settle a call the page did
// not mean, so nothing is answered, and the report says why.
TEST(BridgeReading, ARepeatedIdOrDocumentTokenLeavesNothingToAnswer) {
    const auto dropped = [](const char* name) {
        return "webframe: dropped a page message that repeats the member \""s + name + "\"\n";
    };
    const ReadingCase cases[] = {
        {R"({"document":"d1","id":21,"id":22,"cmd":"echo"})", Outcome::dropped, dropped("id")},
        {R"({"id":1,"document":"d1","id":"x","cmd":"echo"})", Outcome::dropped, dropped("id")},
        {R"({"document":"d1","id":21,"cmd":"echo","id":21})", Outcome::dropped, dropped("id")},
        {R"({"document":"d1","id":21,"cmd":"echo","cmd":"x","id":21})", Outcome::dropped, dropped("id")},
        {R"({"document":"d1","document":"d2","id":21,"cmd":"echo"})", Outcome::dropped, dropped("document")},
        {R"({"document":"d1","id":21,"document":"","cmd":"echo"})", Outcome::dropped, dropped("document")},
        {R"({"document":"d1","id":21,"id":3,"document":"d1","cmd":"\ud800"})", Outcome::dropped, dropped("id")},
    };
    for (const ReadingCase& c : cases) expect_outcome(c);
}

}  // namespace
}  // namespace framework_test
