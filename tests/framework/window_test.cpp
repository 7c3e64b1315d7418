// The framework with a real window under Xvfb: the test program shows its own page (or a remote
// page from a loopback HTTP server started here) and reports every call's outcome.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/temp_home.hpp"
#include "test_page.hpp"
#include "x_session.hpp"

namespace {

using nlohmann::json;

// Answers GET requests for the remote test pages, anything else with 404. Each connection has a
// thread of its own: the web engine may open a connection ahead and send nothing on it for long.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { accept_all(); });
    }
    ~LoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        std::lock_guard lock(mutex_);
        for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
        for (std::thread& answering : answering_) answering.join();
        for (const int connection : connections_) ::close(connection);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    void accept_all() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            answering_.emplace_back([connection] { answer(connection); });
        }
    }

    static void answer(int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        static const std::map<std::string, std::string_view> pages{
            {"/", window_test::REMOTE_PAGE},         {"/frame", window_test::FRAME_PAGE},
            {"/leave", window_test::LEAVING_PAGE},   {"/foreign", window_test::FOREIGN_PAGE},
        };
        const std::string path = request.starts_with("GET ") ? request.substr(4, request.find(' ', 4) - 4) : "";
        const auto found = pages.find(path);
        const bool page = found != pages.end();
        const std::string_view body = page ? found->second : std::string_view("not found");
        std::ostringstream response;
        response << "HTTP/1.1 " << (page ? "200 OK" : "404 Not Found") << "\r\n"
                 << "Content-Type: " << (page ? "text/html; charset=utf-8" : "text/plain") << "\r\n"
                 << "Content-Length: " << body.size() << "\r\nConnection: close\r\n\r\n"
                 << body;
        const std::string bytes = response.str();
        (void)!::write(connection, bytes.data(), bytes.size());
        ::shutdown(connection, SHUT_WR);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> connections_;  // closed when the server ends, so none is reused meanwhile
    std::vector<std::thread> answering_;
};

struct AppRun {
    int status;
    std::string output;
    std::vector<std::string> lines;
    json report;
};

AppRun finished(x_session::Child& app) {
    AppRun run{app.wait(), app.output(), {}, {}};
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        run.lines.push_back(line);
        if (line.starts_with("REPORT ")) run.report = json::parse(line.substr(7));
    }
    return run;
}

// Waits, bounded, until the running program has written `text`; `act` runs before every look.
bool wait_for_output(const x_session::Child& app, const std::string& text,
                     const std::function<void()>& act = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (act) act();
        if (app.output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class FrameworkWindow : public testing::Test {
protected:
    std::unique_ptr<x_session::Child> start_app(const std::vector<std::string>& args) {
        return std::make_unique<x_session::Child>(
            WINDOW_TEST_APP, args,
            std::vector<std::string>{"XDG_DATA_HOME=" + data_home().string(), "NO_AT_BRIDGE=1",
                                     "WINDOW_TEST_SERVER=" + server_.address()});
    }
    AppRun run_app(const std::vector<std::string>& args) { return finished(*start_app(args)); }
    std::filesystem::path data_home() const { return home_.path() / "data"; }

    x_session::Xvfb xvfb_;
    test_support::TempHome home_;
    LoopbackServer server_;
};

TEST_F(FrameworkWindow, OwnPageCallsAreJudgedAnsweredAndCloseEndsTheLoop) {
    const AppRun run = run_app({});
    ASSERT_EQ(run.status, 0) << run.output;
    // The provider's start-up operation and then the start-up hook, once each, and the report;
    // closing the window ends the process right after it.
    ASSERT_GE(run.lines.size(), 3u) << run.output;
    EXPECT_EQ(run.lines[0], "ASSETS SETUP");
    EXPECT_EQ(run.lines[1], "STARTED com.example.webframe-window-test");
    EXPECT_TRUE(run.lines.back().starts_with("REPORT ")) << run.output;

    ASSERT_EQ(run.report["phase"], "own") << run.output;
    const json& r = run.report["results"];
    EXPECT_EQ(r["origin"], "app://localhost/index.html");
    EXPECT_EQ(r["metadata"], json::parse(R"({"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}})"));
    EXPECT_EQ(r["modules"], json::parse(R"(["app","core","dpi","event","image","menu","mocks","path",
                                              "shell","tray","webview","webviewWindow","window"])"));
    EXPECT_EQ(r["echo"], json::parse(R"({"ok":true,"value":{"args":{"n":1,"text":"é\"</script>"},
                                          "dispatched_on_main":true,"answered_off_main":true}})"));
    EXPECT_EQ(r["shellOpen"], json::parse(R"({"ok":false,"value":"Command plugin:shell|open not allowed by ACL"})"));
    EXPECT_EQ(r["unknown"], json::parse(R"({"ok":false,"value":"Command no_such_command not found"})"));
    EXPECT_EQ(r["minimize"], json::parse(R"({"ok":false,"value":"Command plugin:window|minimize not allowed by ACL"})"));
    EXPECT_EQ(r["link"], json::parse(R"({"prevented":true,"cmd":"plugin:shell|open",
                                          "args":{"path":"https://example.com/docs"},
                                          "answer":{"ok":false,"value":"Command plugin:shell|open not allowed by ACL"}})"));
    EXPECT_EQ(r["frameHasInterface"], false);
}

TEST_F(FrameworkWindow, RemotePageIsRefusedOwnCommandsAndClose) {
    const AppRun run = run_app({server_.address()});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.report["phase"], "remote") << run.output;
    const json& r = run.report["results"];
    EXPECT_EQ(r["origin"], server_.address());
    EXPECT_EQ(r["echo"], json::parse(R"({"ok":false,"value":"Command echo not allowed by ACL"})"));
    EXPECT_EQ(r["close"], json::parse(R"({"ok":false,"value":"Command plugin:window|close not allowed by ACL"})"));
}

// Through the real transport: a NUL in the text does not end it, so what stands before it is not
// taken for the call, and an escaped one is a character like any other.
TEST_F(FrameworkWindow, ANulInAMessageIsNotTheEndOfItsText) {
    const AppRun run = run_app({"nul.html"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.report["phase"], "nul") << run.output;
    EXPECT_EQ(run.output.find("ORIGIN"), std::string::npos) << run.output;
    EXPECT_EQ(run.report["results"]["cut"], "unanswered");
    EXPECT_EQ(run.report["results"]["escaped"]["value"]["args"], json::parse(R"({"text":"a\u0000b"})"));
}

TEST_F(FrameworkWindow, WebViewDataLivesInAFolderNamedAfterTheIdentifier) {
    ASSERT_EQ(run_app({}).status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(data_home() / "com.example.webframe-window-test"));
}

TEST_F(FrameworkWindow, FramesCannotReachTheBridgeAndHostileMessagesAreRejected) {
    const AppRun run = run_app({"frames.html"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.report["phase"], "frames") << run.output;
    const json& r = run.report["results"];
    // The frame has neither the handler nor the interface, and the top document is out of its reach.
    EXPECT_EQ(r["frame"], json::parse(R"({"webkit":"undefined","interface":"undefined","handler":"threw",
                                           "parentDocument":"threw","parentAnswer":"threw","ownDocument":"sent"})"));
    // The top page's open call was answered by its own release, not by anything from the frame.
    EXPECT_EQ(r["release"], json::parse(R"({"ok":true,"value":1})"));
    EXPECT_EQ(r["held"], json::parse(R"({"ok":true,"value":{}})"));
    EXPECT_EQ(r["deep"], json::parse(R"({"ok":false,"value":"Invalid page call: nested deeper than 512 levels"})"));
    EXPECT_EQ(r["surrogate"], json::parse(R"({"ok":false,
        "value":"Invalid page call: the message holds a lone surrogate or bytes that are not UTF-8"})"));
    EXPECT_EQ(r["after"]["ok"], true);
}

TEST_F(FrameworkWindow, AnAnswerForTheDocumentBeforeAReloadLeavesTheNewOnesCallAlone) {
    const AppRun run = run_app({"reload.html"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.report["phase"], "reload") << run.output;
    // Both documents' calls were held, with the same id; the first one's answer came first.
    EXPECT_EQ(run.report["release"], json::parse(R"({"ok":true,"value":2})"));
    EXPECT_EQ(run.report["held"], json::parse(R"({"ok":true,"value":{"document":"second"}})"));
}

TEST_F(FrameworkWindow, ADocumentIsJudgedByItsOwnAddressUpToItsEnd) {
    const AppRun run = run_app({server_.address() + "leave"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> origins;
    for (const std::string& line : run.lines) {
        if (line.starts_with("ORIGIN ")) origins.push_back(line);
        EXPECT_NE(line, R"(ECHO {"from":"leaving"})");
    }
    EXPECT_EQ(origins, (std::vector<std::string>{R"(ORIGIN remote {"from":"remote"})",
                                                 R"(ORIGIN remote {"from":"leaving"})",
                                                 R"(ORIGIN own {"from":"landing"})"}))
        << run.output;
}

TEST_F(FrameworkWindow, TheWindowStaysOnItsOwnPages) {
    const auto app = start_app({"escape.html"});
    const std::string window = x_session::wait_for_window("webframe window test");
    // Clicks, real ones so that the engine's own block on pop-ups does not step in first; the first
    // click on a fresh window may be dropped.
    const auto click_at = [&](const char* y) {
        return [&window, y] { x_session::run("xdotool", {"mousemove", "--window", window, "200", y, "click", "1"}); };
    };
    const std::string link = "webframe: refused a new window for app://localhost/index.html\n";
    EXPECT_TRUE(wait_for_output(*app, link, click_at("75"))) << app->output();
    EXPECT_TRUE(wait_for_output(*app, R"(REPORT {"openReturnedNull":true,"phase":"escape"})", click_at("225")))
        << app->output();
    const std::string popup = "webframe: refused a new window for " + server_.address() + "popup\n";
    EXPECT_NE(app->output().find(popup), std::string::npos) << app->output();
    const std::string away = "webframe: refused a navigation to " + server_.address() + "foreign\n";
    EXPECT_TRUE(wait_for_output(*app, away)) << app->output();
    x_session::request_close(window);
    const AppRun run = finished(*app);
    EXPECT_EQ(run.status, 0) << run.output;
    // The page was still the own one: the foreign page never ran.
    EXPECT_EQ(run.output.find(R"("phase":"foreign")"), std::string::npos) << run.output;
}

// The shown windows of the test program other than its main window: the engine's context menu is
// a popup window named after the program.
std::vector<std::string> shown_popups() {
    const x_session::Captured tree = x_session::run("xwininfo", {"-root", "-tree"});
    std::vector<std::string> shown;
    const std::regex popup(R"((0x[0-9a-f]+) "window_test_app")");
    for (auto it = std::sregex_iterator(tree.out.begin(), tree.out.end(), popup); it != std::sregex_iterator(); ++it) {
        const std::string id = (*it)[1];
        if (x_session::window_geometry(id).viewable) shown.push_back(id);
    }
    return shown;
}

TEST_F(FrameworkWindow, ARightClickShowsNoMenuOfTheEngine) {
    const auto app = start_app({"menu.html"});
    const std::string window = x_session::wait_for_window("webframe window test");
    // The first click on a fresh window may be dropped; click until the page has seen one.
    ASSERT_TRUE(wait_for_output(*app, R"(REPORT {"phase":"contextmenu"})", [&] {
        x_session::run("xdotool", {"mousemove", "--window", window, "200", "150", "click", "3"});
    })) << app->output();
    // A key that went through the page after the click: the engine has dealt with the click by now.
    ASSERT_TRUE(wait_for_output(*app, R"(REPORT {"key":"x","phase":"key"})", [&] {
        x_session::run("xdotool", {"key", "x"});
    })) << app->output();
    EXPECT_EQ(shown_popups(), std::vector<std::string>{});
    x_session::request_close(window);
    EXPECT_EQ(finished(*app).status, 0);
}

}  // namespace
