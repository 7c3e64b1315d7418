// The WebView2 backend under Wine, on a stand-in for the runtime behind the SDK's interfaces: the
// program itself (lib::run with its context, its page files, its access control and commands),
// its install steps against the simulated Windows tools, a real window of the window host, and a
// page played through the fake.
//
// The application runs on the main thread, never returning, as it does in the program; the tests
// run on a thread of their own once the web view has navigated, and end the process with their
// verdict. When they pass, the window is closed, which must end the process with exit code 0.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "app_config/asset_table.hpp"
#include "commands/install_state.hpp"
#include "fake_runtime.hpp"
#include "framework/access.hpp"
#include "framework/bridge.hpp"
#include "framework/page_api_scripts.hpp"
#include "framework/windows/message_port_script.hpp"
#include "lib/run.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"
#include "test_support.hpp"

namespace {

using Json = nlohmann::json;
using platform::windows::to_wide;

constexpr std::string_view IDENTIFIER = "com.trevanholme.stelvane-setup";
// The page files as the program carries them, looked up in a table of the test's own.
std::string page_file(std::string_view path) {
    static const app_config::AssetTable table = app_config::build_asset_table();
    const auto content = table.get(path);
    return content ? std::string(content->begin(), content->end()) : std::string();
}

// The script the document loads, by the path it names.
std::string script_path() {
    const std::string index = page_file("/index.html");
    const auto src = index.find("src=\"/assets/");
    if (src == std::string::npos) return {};
    const auto start = src + 5;
    return index.substr(start, index.find('"', start) - start);
}

fake::Runtime& runtime() { return fake::Runtime::instance(); }

// The token every page document sends with its calls; answers carry it back.
constexpr std::string_view DOCUMENT = "d1";

// The answer script the page got for call `id`; empty when none came.
std::string answer_to(std::uint64_t id) {
    const std::string sample = framework::answer_script(DOCUMENT, id, true, "0");
    const std::string prefix = sample.substr(0, sample.rfind(",true,") + 1);
    std::string found;
    runtime().wait_until(
        [&](const fake::Record& record) {
            for (const std::string& script : record.executed_scripts) {
                if (script.starts_with(prefix)) {
                    found = script;
                    return true;
                }
            }
            return false;
        },
        60);
    return found;
}

std::uint64_t next_id = 1;

std::string call(std::string_view command, const std::wstring& source = L"app://localhost/index.html") {
    const std::uint64_t id = next_id++;
    const Json message{{"document", DOCUMENT}, {"id", id}, {"cmd", command}, {"args", Json::object()}};
    runtime().post_message(source, to_wide(message.dump()));
    return answer_to(id);
}

// The resolved value of an answer script, parsed.
Json resolved_value(const std::string& script) {
    const std::string tail = "," + Json(DOCUMENT).dump() + ");";
    const auto start = script.find(",true,");
    if (start == std::string::npos || !script.ends_with(tail)) return Json();
    return Json::parse(script.substr(start + 6, script.size() - start - 6 - tail.size()), nullptr, false);
}

TEST(WebView2Environment, UsesTheProgramsDataFolderAndRegistersItsOwnSecureOrigin) {
    const fake::Record record = runtime().record();
    EXPECT_EQ(record.user_data_folder, (platform::local_data_dir() / to_wide(IDENTIFIER)).native());
    ASSERT_EQ(record.schemes.size(), 1u);
    EXPECT_EQ(record.schemes[0].name, L"app");
    EXPECT_TRUE(record.schemes[0].secure);
    EXPECT_TRUE(record.schemes[0].authority);
    EXPECT_EQ(record.schemes[0].origins, std::vector<std::wstring>{L"app://localhost"});
    EXPECT_FALSE(record.target_version.empty());
    ASSERT_EQ(record.request_filters.size(), 1u);
    EXPECT_EQ(record.request_filters[0].first, L"app://*");
    EXPECT_EQ(record.request_filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

TEST(WebView2Page, ScriptsAreAddedBeforeTheFirstNavigationToTheOwnIndex) {
    const fake::Record record = runtime().record();
    ASSERT_FALSE(record.navigations.empty());
    EXPECT_EQ(record.navigations[0], L"app://localhost/index.html");
    // The message port first, then the framework's scripts, each in the top frame only.
    std::vector<std::string> framework_scripts{framework::metadata_script("main", "main")};
    for (std::string_view script : framework::PAGE_API_SCRIPTS) framework_scripts.emplace_back(script);
    ASSERT_EQ(record.document_scripts.size(), framework_scripts.size() + 1);
    EXPECT_EQ(record.document_scripts[0], to_wide(framework::WEBVIEW2_MESSAGE_PORT_SCRIPTS[0]));
    EXPECT_EQ(record.scripts_before_first_navigation, record.document_scripts.size());
    // Taken, not only asked for: the runtime reported every one done before the page was opened.
    EXPECT_EQ(record.completions_before_first_navigation, record.document_scripts.size());
    for (std::size_t i = 0; i < framework_scripts.size(); ++i) {
        EXPECT_EQ(record.document_scripts[i + 1], to_wide("if (window === window.top) {\n" + framework_scripts[i] + "\n}"))
            << "script " << i;
    }
}

TEST(WebView2Page, TheOwnOriginIsServedFromTheAssetTableWithExplicitTypes) {
    struct Case {
        std::wstring uri;
        int status;
        std::wstring type;
        std::string body;
    };
    const std::string index = page_file("/index.html");
    const std::string logo = page_file("/logo.png");
    const std::string script = script_path();
    ASSERT_TRUE(index.starts_with("<!DOCTYPE html>")) << index;
    ASSERT_TRUE(logo.starts_with("\x89PNG"));
    ASSERT_FALSE(script.empty()) << index;
    const std::wstring script_uri = L"app://localhost" + to_wide(script);
    const Case cases[] = {
        {L"app://localhost/index.html", 200, L"text/html", index},
        {L"app://localhost/", 200, L"text/html", index},
        {script_uri, 200, L"text/javascript", page_file(script)},
        {L"app://localhost/logo.png", 200, L"image/png", logo},
        {L"app://localhost/logo.png?v=2#top", 200, L"image/png", logo},
        {L"app://localhost/missing.js", 404, L"text/plain", "not found: /missing.js"},
        {L"app://localhost/Index.html", 404, L"text/plain", "not found: /Index.html"},
        {L"app://elsewhere/index.html", 404, L"text/plain", "not found: app://elsewhere/index.html"},
    };
    for (const Case& c : cases) {
        const auto response = runtime().request(c.uri);
        ASSERT_TRUE(response) << platform::windows::to_utf8(c.uri);
        EXPECT_EQ(response->status, c.status) << platform::windows::to_utf8(c.uri);
        EXPECT_EQ(response->reason, c.status == 200 ? L"OK" : L"Not Found");
        // Only the type: no content-security policy, no other header.
        EXPECT_EQ(response->headers, L"Content-Type: " + c.type) << platform::windows::to_utf8(c.uri);
        EXPECT_EQ(response->body, c.body) << platform::windows::to_utf8(c.uri);
    }
}

TEST(WebView2Bridge, GetStatusIsAnsweredThroughExecuteScriptWithTheStatusJson) {
    commands::InstallState empty;
    const auto expected = commands::serialize_status_reply(commands::get_status(empty));
    ASSERT_TRUE(expected);
    const std::uint64_t id = next_id;
    EXPECT_EQ(call("get_status"), framework::answer_script(DOCUMENT, id, true, *expected));
}

TEST(WebView2Bridge, AMessageFromAForeignPageIsRefusedBeforeAnyHandler) {
    const std::uint64_t id = next_id;
    EXPECT_EQ(call("get_status", L"https://example.com/index.html"),
              framework::answer_script(DOCUMENT, id, false, framework::refusal_text("get_status")));
}

// A foreign page's calls are refused as they arrive, on the main thread, so the second call's
// answer comes after any answer to the first. A NUL does not end the text: what stands before it
// is not taken for the call, which is dropped as text that is not JSON; an escaped one is text.
TEST(WebView2Bridge, ANulInAMessageIsNotTheEndOfItsText) {
    const std::wstring foreign = L"https://example.com/index.html";
    const std::uint64_t cut = next_id++;
    const Json message{{"document", DOCUMENT}, {"id", cut}, {"cmd", "get_status"}, {"args", Json::object()}};
    runtime().post_message(foreign, to_wide(message.dump()) + L'\0' + L"{}");
    const std::uint64_t escaped = next_id++;
    const Json with_nul{{"document", DOCUMENT}, {"id", escaped}, {"cmd", std::string("get_\0status", 11)}, {"args", Json::object()}};
    runtime().post_message(foreign, to_wide(with_nul.dump()));
    EXPECT_EQ(answer_to(escaped),
              framework::answer_script(DOCUMENT, escaped, false, framework::refusal_text(std::string("get_\0status", 11))));
    const std::string cut_prefix = framework::answer_script(DOCUMENT, cut, false, "0");
    for (const std::string& script : runtime().record().executed_scripts) {
        EXPECT_FALSE(script.starts_with(cut_prefix.substr(0, cut_prefix.rfind(",false,") + 1))) << script;
    }
}

TEST(WebView2Navigation, TopLevelNavigationsAwayFromTheOwnOriginAreCancelled) {
    const std::pair<std::wstring, bool> cases[] = {
        {L"app://localhost/index.html", false},   {L"app://localhost/", false},
        {L"https://example.com/", true},          {L"app://localhost.example.com/", true},
        {L"http://localhost/index.html", true},   {L"about:blank", true},
    };
    for (const auto& [uri, cancelled] : cases) {
        EXPECT_EQ(runtime().navigation_cancelled(uri), cancelled) << platform::windows::to_utf8(uri);
    }
}

TEST(WebView2Navigation, ANewWindowRequestIsHandledAndNothingOpens) {
    EXPECT_TRUE(runtime().new_window_handled(L"https://example.com/"));
}

TEST(WebView2Window, SettingsAreAsTheWindowNeedsThem) {
    const fake::Record record = runtime().record();
    const std::map<std::string, BOOL> expected{
        {"AreBrowserAcceleratorKeysEnabled", FALSE}, {"AreDefaultContextMenusEnabled", FALSE},
        {"AreDevToolsEnabled", FALSE},               {"AreHostObjectsAllowed", FALSE},
        {"IsScriptEnabled", TRUE},                   {"IsStatusBarEnabled", FALSE},
        {"IsWebMessageEnabled", TRUE},               {"IsZoomControlEnabled", FALSE},
    };
    EXPECT_EQ(record.settings, expected);
    ASSERT_TRUE(record.background);
    EXPECT_EQ(record.background->A, 255);
    EXPECT_EQ(record.background->R, 0x0f);
    EXPECT_EQ(record.background->G, 0x11);
    EXPECT_EQ(record.background->B, 0x17);
    EXPECT_TRUE(record.visible);
    // Before the first frame: for the runtime's browser process, and in the controller's options.
    EXPECT_EQ(record.background_variable, L"FF0F1117");
    ASSERT_TRUE(record.options_background);
    EXPECT_EQ(record.options_background->A, 255);
    EXPECT_EQ(record.options_background->R, 0x0f);
    EXPECT_EQ(record.options_background->G, 0x11);
    EXPECT_EQ(record.options_background->B, 0x17);
    // Every call came from the thread that made the environment.
    EXPECT_EQ(record.refused_calls, 0u);
}

TEST(WebView2Window, TheKeyboardFocusGoesIntoTheWebViewWheneverTheWindowGetsIt) {
    const HWND window = runtime().record().parent;
    EXPECT_GE(runtime().record().focus_moves, 1u) << "once the web view is there";
    const auto moves_after = [&](UINT message, WPARAM wparam) {
        const std::size_t before = runtime().record().focus_moves;
        runtime().on_main([&] { SendMessageW(window, message, wparam, 0); });
        return runtime().record().focus_moves - before;
    };
    EXPECT_GE(moves_after(WM_ACTIVATE, WA_ACTIVE), 1u);
    EXPECT_GE(moves_after(WM_ACTIVATE, WA_CLICKACTIVE), 1u);
    EXPECT_EQ(moves_after(WM_SETFOCUS, 0), 1u);
    EXPECT_EQ(moves_after(WM_ACTIVATE, WA_INACTIVE), 0u);
}

TEST(WebView2Window, AMinimisedWindowHidesItsWebViewInsteadOfSizingItToNothing) {
    const HWND window = runtime().record().parent;
    const RECT before = *runtime().record().bounds;
    runtime().on_main([&] { ShowWindow(window, SW_MINIMIZE); });
    fake::Record record = runtime().record();
    ASSERT_TRUE(IsIconic(window));
    ASSERT_FALSE(record.visibility.empty());
    EXPECT_FALSE(record.visibility.back());
    EXPECT_EQ(record.bounds->right, before.right);
    EXPECT_EQ(record.bounds->bottom, before.bottom);

    runtime().on_main([&] { ShowWindow(window, SW_RESTORE); });
    record = runtime().record();
    EXPECT_TRUE(record.visibility.back());
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(record.bounds->right, client.right);
    EXPECT_EQ(record.bounds->bottom, client.bottom);
}

// The page process ending or hanging reloads the page; the browser process ending gives the window
// a new web view on the page, which answers the page as before.
TEST(WebView2Recovery, AFailedProcessBringsThePageBack) {
    runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(runtime().record().reloads, 1u);
    runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    EXPECT_EQ(runtime().record().reloads, 2u);
    // A frame's process: the top document goes on.
    runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED);
    EXPECT_EQ(runtime().record().reloads, 2u);

    const fake::Record before = runtime().record();
    runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(runtime().wait_until([](const fake::Record& record) { return record.navigations.size() == 2; }, 60));
    const fake::Record after = runtime().record();
    EXPECT_EQ(after.environment_requests, 2u);
    EXPECT_EQ(after.controller_requests, 2u);
    EXPECT_EQ(after.parent, before.parent) << "in the same window";
    EXPECT_EQ(after.navigations[1], L"app://localhost/index.html");
    ASSERT_EQ(after.document_scripts.size(), 2 * before.document_scripts.size());
    for (std::size_t i = 0; i < before.document_scripts.size(); ++i) {
        EXPECT_EQ(after.document_scripts[before.document_scripts.size() + i], before.document_scripts[i]) << i;
    }
    EXPECT_EQ(after.completions_before_first_navigation, before.document_scripts.size());
    EXPECT_TRUE(after.visibility.back());
    EXPECT_EQ(after.bounds->right, before.bounds->right);
    commands::InstallState empty;
    const auto expected = commands::serialize_status_reply(commands::get_status(empty));
    ASSERT_TRUE(expected);
    const std::uint64_t id = next_id;
    EXPECT_EQ(call("get_status"), framework::answer_script(DOCUMENT, id, true, *expected));
}

TEST(WebView2Window, TheWebViewFillsTheClientAreaAndFollowsItsChanges) {
    const HWND window = runtime().record().parent;
    ASSERT_TRUE(IsWindow(window));
    const auto client_now = [&] {
        RECT client{};
        GetClientRect(window, &client);
        return client;
    };
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const RECT first = client_now();
    ASSERT_TRUE(runtime().record().bounds);
    EXPECT_TRUE(same(*runtime().record().bounds, first));

    // A resize, and a move to a monitor of 150 %, which the window host answers with the size
    // the system suggests.
    runtime().on_main([&] { SetWindowPos(window, nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOMOVE); });
    EXPECT_TRUE(same(*runtime().record().bounds, client_now()));
    EXPECT_EQ(runtime().record().bounds->right, 600);
    RECT suggested{10, 10, 10 + 780, 10 + 870};
    runtime().on_main([&] { SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)); });
    EXPECT_TRUE(same(*runtime().record().bounds, client_now()));
    EXPECT_EQ(runtime().record().bounds->right, 780);
    EXPECT_EQ(runtime().record().bounds->bottom, 870);
}

// Last: the install changes the profile for good.
TEST(WebView2Install, StartInstallRunsTheStepsAndTheStatusShowsThemDone) {
    const std::string started = call("start_install");
    ASSERT_FALSE(started.empty());
    EXPECT_TRUE(started.find(",true,") != std::string::npos) << started;

    Json status;
    for (int poll = 0; poll < 600; ++poll) {
        status = resolved_value(call("get_status"));
        ASSERT_TRUE(status.is_object()) << status.dump();
        if (status["done"] == true || !status["error"].is_null()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(status["done"], true) << status.dump();
    EXPECT_TRUE(status["error"].is_null()) << status.dump();
    const platform::Path home = platform::profile_dir();
    for (const wchar_t* name : {L"node.exe", L"npm.cmd", L"stelvane.cmd"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(home / L".stelvane-node" / name)) << platform::windows::to_utf8(name);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(home / L".stelvane" / L"stelvane.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(home / L".stelvane" / L"stelvane-launcher.exe"));
}

// The simulated tools of the Windows install test, and a profile without an earlier install.
void prepare_install() {
    const platform::Path home = platform::profile_dir();
    for (const wchar_t* name : {L".stelvane-node", L".stelvane", L".npmrc"}) std::filesystem::remove_all(home / name);
    static wintest::ScratchDir state;
    const platform::Path release = platform::own_program_dir() / L"node-release";
    std::filesystem::create_directories(state.path / L"served");
    for (const wchar_t* name : {L"node-v22.22.3-win-x64.zip", L"SHASUMS256.txt"}) {
        std::filesystem::copy_file(release / name, state.path / L"served" / name);
    }
    SetEnvironmentVariableW(L"STELVANE_FAKE_TOOLS_DIR", state.path.c_str());
    SetEnvironmentVariableW(L"PATH", L"C:\\windows\\system32;C:\\windows");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    prepare_install();
    std::thread([] {
        if (!runtime().wait_until([](const fake::Record& record) { return !record.navigations.empty(); }, 120)) {
            std::fprintf(stderr, "page test: the web view never navigated\n");
            std::fflush(nullptr);
            std::_Exit(3);
        }
        if (RUN_ALL_TESTS() != 0) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
        // Closing the window must end the process with exit code 0; otherwise this thread does,
        // with another.
        PostMessageW(runtime().record().parent, WM_CLOSE, 0, 0);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "page test: closing the window did not end the process\n");
        std::fflush(nullptr);
        std::_Exit(4);
    }).detach();
    lib::run();
}
