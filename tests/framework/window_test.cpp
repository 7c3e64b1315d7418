// The framework with a real window under Xvfb: the test program shows its own page (or a remote
// page from a loopback HTTP server started here) and reports every call's outcome.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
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

// Answers every GET / with the remote test page, anything else with 404.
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
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    void serve() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(connection, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const bool page = request.starts_with("GET / ");
            const std::string_view body = page ? window_test::REMOTE_PAGE : std::string_view("not found");
            std::ostringstream response;
            response << "HTTP/1.1 " << (page ? "200 OK" : "404 Not Found") << "\r\n"
                     << "Content-Type: " << (page ? "text/html; charset=utf-8" : "text/plain") << "\r\n"
                     << "Content-Length: " << body.size() << "\r\nConnection: close\r\n\r\n"
                     << body;
            const std::string bytes = response.str();
            (void)!::write(connection, bytes.data(), bytes.size());
            ::close(connection);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct AppRun {
    int status;
    std::string output;
    std::vector<std::string> lines;
    json report;
};

class FrameworkWindow : public testing::Test {
protected:
    AppRun run_app(const std::vector<std::string>& args) {
        x_session::Child app(WINDOW_TEST_APP, args,
                             {"XDG_DATA_HOME=" + data_home().string(), "NO_AT_BRIDGE=1"});
        AppRun run{app.wait(), app.output(), {}, {}};
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            run.lines.push_back(line);
            if (line.starts_with("REPORT ")) run.report = json::parse(line.substr(7));
        }
        return run;
    }
    std::filesystem::path data_home() const { return home_.path() / "data"; }

    x_session::Xvfb xvfb_;
    test_support::TempHome home_;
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
    LoopbackServer server;
    const AppRun run = run_app({server.address()});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.report["phase"], "remote") << run.output;
    const json& r = run.report["results"];
    EXPECT_EQ(r["origin"], server.address());
    EXPECT_EQ(r["echo"], json::parse(R"({"ok":false,"value":"Command echo not allowed by ACL"})"));
    EXPECT_EQ(r["close"], json::parse(R"({"ok":false,"value":"Command plugin:window|close not allowed by ACL"})"));
}

TEST_F(FrameworkWindow, WebViewDataLivesInAFolderNamedAfterTheIdentifier) {
    ASSERT_EQ(run_app({}).status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(data_home() / "com.example.webframe-window-test"));
}

}  // namespace
