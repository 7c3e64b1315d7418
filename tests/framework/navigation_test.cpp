// The window never leaves its own page: navigations the page starts that are refused, fail or are
// redirected leave the page showing and answering; and the bridge judges each message by the
// address of the document that sent it, not by the address the web view is loading.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// A loopback port that refuses connections for as long as it lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

// `text` with each name in it replaced by its value.
std::string expand(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    }
    return text;
}

struct LeavingCase {
    const char* name;
    const char* target;  // "{server}" and "{refusing}" stand for those addresses
    const char* done;    // what the program prints once the engine is done with the navigation
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.target; }

class LeavingTheOwnPage : public FrameworkWindow, public testing::WithParamInterface<LeavingCase> {
protected:
    std::string expand_addresses(const std::string& text) const {
        return expand(text, {{"{server}", server_.address()}, {"{refusing}", refusing_.address()}});
    }

    RefusingPort refusing_;
};

TEST_P(LeavingTheOwnPage, ThePageStaysAndAnswers) {
    const std::string target = expand_addresses(GetParam().target);
    const std::string own = "app://localhost/navigate.html#" + target;
    const auto app = start_app({"navigate.html#" + target});
    const std::string window = x_session::wait_for_window("webframe window test");
    const auto done = wait_for_output_at(*app, expand_addresses(GetParam().done), 0);
    ASSERT_TRUE(done) << app->output();
    // Two more rounds: the second one began after the engine was done.
    const std::vector<json> after = wait_for_reports(*app, *done, 2);
    ASSERT_GE(after.size(), 2u) << app->output();
    const json& last = after[1];
    EXPECT_EQ(last["href"], own);
    EXPECT_EQ(last["echo"], (json{{"ok", true},
                                  {"value", {{"args", {{"n", last["n"]}}}, {"dispatched_on_main", true},
                                             {"answered_off_main", true}}}}));
    x_session::request_close(window);
    const AppRun run = finished(*app);
    EXPECT_EQ(run.status, 0) << run.output;
    // One document all along: its rounds count on from 1, and no other page ran.
    const std::vector<json> reports = reports_from(run.output, 0);
    for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i]["n"], i + 1) << run.output;
    EXPECT_EQ(run.output.find(R"("phase":"foreign")"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(R"({"from":"landing"})"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    FrameworkWindow, LeavingTheOwnPage,
    testing::Values(
        LeavingCase{"AboutBlank", "about:blank", "webframe: refused a navigation to about:blank\n"},
        LeavingCase{"AboutSrcdoc", "about:srcdoc", "webframe: refused a navigation to about:srcdoc\n"},
        // The engine blocks this port before any policy is asked: the sign of its end is the page's
        // twentieth round.
        LeavingCase{"BlockedPort", "http://127.0.0.1:1/", R"("n":20,"phase":"alive"})"},
        LeavingCase{"RefusedConnection", "{refusing}", "webframe: the page stays: loading {refusing} failed: "},
        LeavingCase{"UnknownHost", "http://no-such-host.invalid/",
                    "webframe: the page stays: loading http://no-such-host.invalid/ failed: "},
        LeavingCase{"RedirectToAnOwnPage", "{server}redirect-own",
                    "webframe: the page stays: loading app://localhost/landing.html failed: "},
        LeavingCase{"ForeignPage", "{server}foreign", "webframe: refused a navigation to {server}foreign\n"}),
    [](const testing::TestParamInfo<LeavingCase>& param) { return std::string(param.param.name); });

struct JudgedCase {
    const char* name;
    const char* first_page;  // "{redirect}" stands for the server's "/redirect-hold", "{localhost}" for
                             // the server's address by the name localhost
    json answer;             // the answer to "plugin:probe|origin" while the load is held
    const char* origins;     // how those calls were judged: "ORIGIN own " or "" for never
};

void PrintTo(const JudgedCase& c, std::ostream* out) { *out << c.first_page; }

class JudgedBySender : public FrameworkWindow, public testing::WithParamInterface<JudgedCase> {};

// The page goes to "/redirect-hold", which the server redirects to "/hold" on 127.0.0.1 and holds
// there: from the redirect on, the web view's address is that of "/hold", while the document that
// sends is still the page's. Then the server lets the load go, and it is refused.
TEST_P(JudgedBySender, WhileTheWebViewIsLoadingElsewhere) {
    const std::string first =
        expand(GetParam().first_page, {{"{redirect}", server_.address() + "redirect-hold"},
                                       {"{localhost}", "http://localhost:" + std::to_string(server_.port()) + "/"}});
    const auto app = start_app({first});
    const std::string window = x_session::wait_for_window("webframe window test");
    ASSERT_TRUE(server_.wait_for_hold()) << app->output();
    const std::size_t held = app->output().size();
    // Two rounds: the second one was judged while the load was held.
    const std::vector<json> during = wait_for_reports(*app, held, 2);
    ASSERT_GE(during.size(), 2u) << app->output();
    EXPECT_EQ(during[1]["answer"], GetParam().answer) << app->output();
    const std::string origins = GetParam().origins;
    const std::vector<std::string> judged = lines_from(app->output(), held, "ORIGIN ");
    EXPECT_EQ(judged.empty(), origins.empty()) << app->output();
    for (const std::string& line : judged) EXPECT_TRUE(line.starts_with(origins)) << line;

    server_.release();
    const std::string refused = "webframe: refused a navigation to " + server_.address() + "hold\n";
    const auto at = wait_for_output_at(*app, refused, held);
    ASSERT_TRUE(at) << app->output();
    const std::vector<json> after = wait_for_reports(*app, *at, 2);
    ASSERT_GE(after.size(), 2u) << app->output();
    EXPECT_EQ(after[1]["answer"], GetParam().answer) << app->output();
    x_session::request_close(window);
    EXPECT_EQ(finished(*app).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FrameworkWindow, JudgedBySender,
    testing::Values(
        // The own page's document, while the web view is loading a loopback address.
        JudgedCase{"OwnDocument", "judged.html#{redirect}", json{{"ok", true}, {"value", nullptr}}, "ORIGIN own "},
        // A page from localhost, which may not ask, while the web view is loading 127.0.0.1, which may.
        JudgedCase{"RemoteDocument", "{localhost}judged#{redirect}",
                   json{{"ok", false}, {"value", "Command plugin:probe|origin not allowed by ACL"}}, ""}),
    [](const testing::TestParamInfo<JudgedCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace window_test
