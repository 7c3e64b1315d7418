// The framework with a real window under Xvfb: the test program shows its own page (or a remote
// page from a loopback HTTP server started here) and reports every call's outcome.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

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
    // A raw lone surrogate arrives as U+FFFD, with the whole text around it.
    EXPECT_EQ(r["rawSurrogate"], json::parse(R"({"ok":true,"value":{"args":{"text":"a\ufffdb"},
                                                  "dispatched_on_main":true,"answered_off_main":true}})"));
    EXPECT_EQ(r["rawSurrogateCommand"], json::parse(R"({"ok":false,"value":"Command echo\ufffd not found"})"));
    EXPECT_EQ(r["after"]["ok"], true);
    // The frame's own document sent a call granted to the frame's address: it never arrived.
    for (const std::string& line : run.lines) EXPECT_NE(line, R"(REPORT {"phase":"frame"})");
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
    const auto click = [&](const char* button) {
        x_session::run("xdotool", {"mousemove", "--window", window, "200", "150", "click", button});
    };
    // The first click on a fresh window may be dropped: left clicks until the page has seen one,
    // then one right click, so that no later click lands on a menu and closes it.
    ASSERT_TRUE(wait_for_output(*app, R"(REPORT {"button":0,"phase":"button"})", [&] { click("1"); }))
        << app->output();
    click("3");
    ASSERT_TRUE(wait_for_output(*app, R"(REPORT {"phase":"contextmenu"})")) << app->output();
    // The engine's menu would be up by now and hold the keyboard: keys until one reaches the page,
    // or a menu shows.
    std::vector<std::string> popups;
    bool key_reached_page = false;
    for (int attempt = 0; attempt < 600 && popups.empty() && !key_reached_page; ++attempt) {
        x_session::run("xdotool", {"key", "x"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        popups = shown_popups();
        key_reached_page = app->output().find(R"(REPORT {"key":"x","phase":"key"})") != std::string::npos;
    }
    EXPECT_EQ(popups, std::vector<std::string>{});
    EXPECT_TRUE(key_reached_page) << app->output();
    // A menu that shows keeps the window from closing until it is gone.
    if (!popups.empty()) x_session::run("xdotool", {"key", "Escape"});
    x_session::request_close(window);
    EXPECT_EQ(finished(*app).status, 0);
}

}  // namespace
}  // namespace window_test
