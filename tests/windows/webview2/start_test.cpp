// The WebView2 backend's start and its recovery from failed processes as a user meets them, each
// case in a process of its own: this program, started again with a case's name, runs the program
// (lib::run) on the stand-in for the runtime, which answers as the case plans, and plays the
// case's events itself. The test reads what each child wrote, the "Error" dialog it showed, if any
// (which it dismisses, as the user would), and its exit code. The children run side by side: two
// of them wait out the runtime's 30 seconds.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fake_runtime.hpp"
#include "framework/windows/webview2_environment.hpp"
#include "lib/run.hpp"
#include "platform/windows_text.hpp"
#include "test_support.hpp"

namespace {

using framework::windows::hresult_text;

fake::Runtime& runtime() { return fake::Runtime::instance(); }

// What the child does once the program runs.
enum class Play {
    close_when_shown,            // close the window once the page is opened
    close_while_made,            // close the window as soon as a controller is asked for
    end_browser_until_the_end,   // end the browser process again each time the page is back
    end_browser_once,            // end the browser process once, then close the window if the page is back
    call_once,                   // the page calls get_status once, then the window is closed
};

struct Case {
    const char* name;
    fake::Plan plan;
    Play play;
    int exit_code;
    std::string text;  // on standard error, and in the dialog when there is one; none when empty
    int environments;  // requests made
    int controllers;
};

const HRESULT INVALID_STATE = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
const std::string STARTUP = "fatal error: 启动安装器失败: ";
const std::string WINDOW = "fatal error: failed to create the window \"main\": ";
const std::string BROWSER_ENDED = "fatal error: the web view's browser process ended";

fake::Plan environments(std::vector<HRESULT> results) { return {std::move(results), {}}; }
fake::Plan controllers(std::vector<HRESULT> results) { return {{}, std::move(results)}; }

const std::vector<Case>& cases() {
    static const std::vector<Case> table{
        {"environment-fails", environments({E_FAIL}), Play::close_when_shown, 101,
         STARTUP + "the web view runtime cannot be started: " + hresult_text(E_FAIL), 1, 0},
        {"environment-access-denied", environments({E_ACCESSDENIED}), Play::close_when_shown, 101,
         STARTUP + "the web view runtime cannot be started: " + hresult_text(E_ACCESSDENIED), 1, 0},
        {"environment-invalid-state", environments({INVALID_STATE}), Play::close_when_shown, 101,
         STARTUP + "the web view runtime cannot be started: " + hresult_text(INVALID_STATE), 1, 0},
        {"environment-never-answers", environments({E_PENDING}), Play::close_when_shown, 101,
         STARTUP + "the web view runtime did not answer within 30 seconds when asked for its environment", 1, 0},
        {"controller-fails-every-time", controllers({E_FAIL, E_FAIL, E_FAIL}), Play::close_when_shown, 101,
         WINDOW + "cannot create the web view: " + hresult_text(E_FAIL), 1, 3},
        {"controller-refused-once", controllers({E_ACCESSDENIED}), Play::close_when_shown, 0, "", 1, 2},
        {"controller-invalid-state", controllers({INVALID_STATE}), Play::close_when_shown, 0, "", 2, 2},
        {"controller-aborted", controllers({E_ABORT}), Play::close_when_shown, 101,
         WINDOW + "cannot create the web view: " + hresult_text(E_ABORT), 1, 1},
        {"controller-never-answers", controllers({E_PENDING}), Play::close_when_shown, 101,
         WINDOW + "the web view runtime did not answer within 30 seconds when asked for a web view", 1, 1},
        {"closed-while-made", controllers({E_PENDING}), Play::close_while_made, 0, "", 1, 1},
        {"closed-between-attempts", controllers({E_FAIL}), Play::close_while_made, 0, "", 1, 1},
        {"browser-ends-again-and-again", {}, Play::end_browser_until_the_end, 101,
         BROWSER_ENDED + ", after 3 recoveries within a minute: the web view cannot go on", 4, 4},
        {"browser-ends-once", {}, Play::end_browser_once, 0, "", 2, 2},
        {"browser-ends-and-no-runtime-starts", environments({S_OK, E_FAIL}), Play::end_browser_once, 101,
         BROWSER_ENDED + ", and the web view cannot be started again: the web view runtime cannot be started: " +
             hresult_text(E_FAIL),
         2, 1},
        {"browser-ends-and-no-web-view-comes", controllers({S_OK, E_ACCESSDENIED, E_ACCESSDENIED, E_ACCESSDENIED}),
         Play::end_browser_once, 101,
         BROWSER_ENDED + ", and the window \"main\" cannot show its page again: cannot create the web view: " +
             hresult_text(E_ACCESSDENIED),
         2, 4},
        {"answer-refused", {{}, {}, true, E_INVALIDARG, S_OK}, Play::call_once, 0,
         "webframe: a script for the web view \"main\" did not run: " + hresult_text(E_INVALIDARG), 1, 1},
        {"answer-failed", {{}, {}, true, S_OK, E_FAIL}, Play::call_once, 0,
         "webframe: a script for the web view \"main\" did not run: " + hresult_text(E_FAIL), 1, 1},
        // A runtime without controller options takes the background from the environment.
        {"runtime-without-controller-options", {{}, {}, false}, Play::close_when_shown, 0, "", 1, 1},
    };
    return table;
}

// --- The child ---------------------------------------------------------------------------------

bool navigated(std::size_t times) {
    return runtime().wait_until([&](const fake::Record& record) { return record.navigations.size() >= times; }, 60);
}

void close_window() { PostMessageW(runtime().record().parent, WM_CLOSE, 0, 0); }

void play(Play play) {
    switch (play) {
    case Play::close_when_shown:
        if (navigated(1)) close_window();
        return;
    case Play::close_while_made:
        if (runtime().wait_until([](const fake::Record& record) { return record.controller_requests > 0; }, 60)) {
            close_window();
        }
        return;
    case Play::end_browser_until_the_end:
        for (std::size_t shown = 1; shown <= 5 && navigated(shown); ++shown) {
            runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        }
        return;
    case Play::end_browser_once:
        if (!navigated(1)) return;
        runtime().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        if (navigated(2)) close_window();
        return;
    case Play::call_once:
        if (!navigated(1)) return;
        runtime().post_message(L"app://localhost/index.html",
                               LR"({"document":"d1","id":1,"cmd":"get_status","args":{}})");
        // The answer's completion comes through the message queue after the call.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        close_window();
        return;
    }
}

[[noreturn]] void run_child(const Case& c) {
    runtime().plan = c.plan;
    runtime().on_request = [](std::string_view request) {
        std::printf("fake: %.*s\n", static_cast<int>(request.size()), request.data());
        std::fflush(stdout);
    };
    std::thread([play_of = c.play] {
        play(play_of);
        // The case should have ended the program by now.
        std::this_thread::sleep_for(std::chrono::seconds(90));
        std::fprintf(stderr, "start test: the program went on\n");
        std::fflush(nullptr);
        std::_Exit(5);
    }).detach();
    lib::run();
}

// --- The test ----------------------------------------------------------------------------------

struct Child {
    const Case* c = nullptr;
    wintest::Path out;
    wintest::Path err;
    HANDLE process = nullptr;
    DWORD id = 0;
    std::vector<std::string> dialogs;
    DWORD exit_code = STILL_ACTIVE;
};

// The file's text, its lines ended by "\n" alone.
std::string file_text(const wintest::Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::erase(text, '\r');
    return text;
}

HANDLE output_file(const wintest::Path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0,
                       nullptr);
}

void start(Child& child) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --case=" + platform::windows::to_wide(child.c->name);
    const HANDLE out = output_file(child.out);
    const HANDLE err = output_file(child.err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        child.process = info.hProcess;
        child.id = info.dwProcessId;
        CloseHandle(info.hThread);
    }
    CloseHandle(out);
    CloseHandle(err);
}

// Reads and dismisses the child's "Error" dialog, when it shows one.
void answer_dialog(Child& child) {
    struct Search {
        DWORD id;
        HWND found = nullptr;
    } search{child.id};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title[64]{};
            wchar_t type[64]{};
            GetWindowTextW(window, title, 64);
            GetClassNameW(window, type, 64);
            if (owner != wanted.id || !IsWindowVisible(window) || std::wstring(title) != L"Error" ||
                std::wstring(type) != L"#32770") {
                return TRUE;
            }
            wanted.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    wchar_t text[4096]{};
    GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
    child.dialogs.push_back(platform::windows::to_utf8(text));
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
}

std::size_t count(const std::string& text, const std::string& line) {
    std::size_t found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
}

TEST(WebView2Start, EachFailureEndsAsTheUserMustSeeItAndEachRecoveryGoesOn) {
    const wintest::ScratchDir scratch;
    std::vector<Child> children;
    for (const Case& c : cases()) {
        const std::wstring name = platform::windows::to_wide(c.name);
        Child& child = children.emplace_back();
        child.c = &c;
        child.out = scratch.path / (name + L".out");
        child.err = scratch.path / (name + L".err");
    }
    for (Child& child : children) {
        start(child);
        ASSERT_TRUE(child.process) << child.c->name;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
        running = false;
        for (Child& child : children) {
            if (child.exit_code != STILL_ACTIVE) continue;
            answer_dialog(child);
            if (WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0) {
                GetExitCodeProcess(child.process, &child.exit_code);
            } else {
                running = true;
            }
        }
        Sleep(100);
    }
    for (Child& child : children) {
        const Case& c = *child.c;
        SCOPED_TRACE(c.name);
        if (child.exit_code == STILL_ACTIVE) TerminateProcess(child.process, 9);
        CloseHandle(child.process);
        const std::string out = file_text(child.out);
        const std::string err = file_text(child.err);
        EXPECT_EQ(child.exit_code, static_cast<DWORD>(c.exit_code)) << err;
        EXPECT_EQ(count(out, "fake: environment\n"), static_cast<std::size_t>(c.environments)) << out;
        EXPECT_EQ(count(out, "fake: controller\n"), static_cast<std::size_t>(c.controllers)) << out;
        if (c.text.empty()) {
            EXPECT_EQ(err.find("fatal error"), std::string::npos) << err;
            EXPECT_TRUE(child.dialogs.empty());
        } else {
            EXPECT_EQ(count(err, c.text + "\n"), 1u) << err;
        }
        // A fatal error shows its text in the "Error" dialog too; nothing else shows one.
        for (const std::string& dialog : child.dialogs) {
            EXPECT_EQ(c.exit_code, 101) << dialog;
            const std::string message = c.text.substr(c.text.find(": ") + 2);
            EXPECT_NE(dialog.find(message), std::string::npos) << dialog;
        }
        EXPECT_LE(child.dialogs.size(), 1u);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!argument.starts_with("--case=")) continue;
        for (const Case& c : cases()) {
            if (argument.substr(7) == c.name) run_child(c);
        }
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
