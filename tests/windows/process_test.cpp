/*
 * Tests platform::run_captured and platform::start_detached by running the probe child and
 * comparing what it reports: its argument items, exit status, both output streams, standard input,
 * inherited handles, job membership, console, current folder and environment. The probe prints
 * items as UTF-8, each followed by a NUL, and split_items turns them back into a vector. A
 * detached child is watched through a named event that it sets after writing to a file placed as
 * our standard output, because it has no pipe to read.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using platform::run_captured;
using wintest::split_items;

// Items that the standard splitting treats specially: blanks, quotes, backslashes before quotes
// and at the end, empty items, and text beyond ASCII.
const std::vector<std::string> TRICKY_ITEMS = {
    "plain",
    "two words",
    "\ttab",
    "",
    "quote\"inside",
    "\"",
    "\"\"",
    "ends in backslash\\",
    "a\\b\\c",
    "trailing\\\\",
    "back\\\"quote",
    "\\\\\"",
    "C:\\Program Files\\x\\",
    "张三 的文件",
    "emoji 😀",
    "%PATH%",
    "!x! & ^ | < >",
    "'single'",
};

// Makes the mode the probe's second item; the probe prints from its third item on, so only `items`
// come back.
std::vector<std::string> with_mode(const char* mode, const std::vector<std::string>& items) {
    std::vector<std::string> args{mode};
    args.insert(args.end(), items.begin(), items.end());
    return args;
}

TEST(CapturedRun, EveryItemArrivesAsOneArgument) {
    // The shell's splitting and the C runtime's differ on doubled quotes, which the quoting
    // never writes; both must give the items back.
    for (const char* mode : {"argv", "crt-argv"}) {
        // Both splitting routines read the same quoted line, so quoting that only one of them
        // reads correctly fails here.
        const auto run = run_captured(wintest::probe_child(), with_mode(mode, TRICKY_ITEMS));
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(run->exit_status, 0);
        EXPECT_EQ(split_items(run->out), TRICKY_ITEMS) << mode;
    }
}

TEST(CapturedRun, EachItemAloneArrivesUnchanged) {
    // Alone at the end of the line, a trailing backslash or quote meets no following item.
    for (const auto& item : TRICKY_ITEMS) {
        const auto run = run_captured(wintest::probe_child(), with_mode("argv", {item}));
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(split_items(run->out), std::vector<std::string>{item}) << item;
    }
}

TEST(CapturedRun, ReportsTheExitStatus) {
    // 70000 is above 255, so a status cut to one byte would show up here, reading as 112.
    for (int status : {0, 1, 3, 255, 70000}) {
        const std::vector<std::string> args{"exit", std::to_string(status)};
        const auto run = run_captured(wintest::probe_child(), args);
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(run->exit_status, status);
    }
}

TEST(CapturedRun, DrainsBothStreamsWhileTheChildRuns) {
    // Far beyond a pipe's buffer: reading the streams one after the other would stall the child.
    const std::vector<std::string> args{"flood", "3000000", "5000000"};
    const auto run = run_captured(wintest::probe_child(), args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->out.size(), 3000000u);
    EXPECT_EQ(run->err.size(), 5000000u);
    EXPECT_EQ(run->out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(run->err.find_first_not_of('e'), std::string::npos);
}

TEST(CapturedRun, OnlyStandardErrorWrittenLeavesStandardOutputEmpty) {
    // Zero bytes on standard output while standard error fills far past a pipe's buffer: `out`
    // must come back empty, not missing.
    const std::vector<std::string> args{"flood", "0", "2000000"};
    const auto run = run_captured(wintest::probe_child(), args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_TRUE(run->out.empty());
    EXPECT_EQ(run->err.size(), 2000000u);
}

TEST(CapturedRun, StandardInputIsTheNullDeviceEvenWhenOursHoldsData) {
    // Our own standard input is a pipe with a byte waiting and its writer still open: a child
    // that got it would read the byte instead of the end.
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(write, "x", 1, &written, nullptr));
    const HANDLE old_in = GetStdHandle(STD_INPUT_HANDLE);
    // The swap lasts only for this one run and is undone before any assertion. The pipe's writer
    // stays open, so the child could only see the end of input from somewhere else.
    SetStdHandle(STD_INPUT_HANDLE, read);
    const std::vector<std::string> args{"stdin"};
    const auto run = run_captured(wintest::probe_child(), args);
    SetStdHandle(STD_INPUT_HANDLE, old_in);
    CloseHandle(read);
    CloseHandle(write);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->out, "eof");
}

// A file handle that the test made inheritable, as a library in the wizard might.
struct InheritableFile {
    InheritableFile() {
        // TRUE for bInheritHandle makes the handle inheritable, so only run_captured's own handle
        // choice can keep it from the child.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileW((dir.path / L"泄漏.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    }
    ~InheritableFile() { CloseHandle(handle); }
    // The handle value in decimal, which the probe's state mode reads back with stoull.
    std::string value() const { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }
    wintest::ScratchDir dir;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

TEST(CapturedRun, TheChildHoldsOnlyItsStandardHandlesAndRunsInAJob) {
    const InheritableFile leak;
    ASSERT_NE(leak.handle, INVALID_HANDLE_VALUE);
    const std::vector<std::string> args{"state", leak.value()};
    const auto run = run_captured(wintest::probe_child(), args);
    ASSERT_TRUE(run) << run.error().message;
    // holds:none means the value is no handle in the child; job:yes means the child runs inside a
    // job.
    EXPECT_EQ(split_items(run->out), (std::vector<std::string>{"holds:none", "job:yes"}));
}

TEST(CapturedRun, TheChildEndsWhenTheProcessThatStartedItEnds) {
    wintest::ScratchDir dir;
    const auto id_file = dir.path / L"进程.txt";
    // Our process id in the event name keeps test processes running at the same time from sharing
    // the event.
    const std::wstring event = L"stelvane-job-" + std::to_wstring(GetCurrentProcessId());
    const auto holder = wintest::probe_child().parent_path() / L"job_holder.exe";
    std::wstring line = L"\"" + holder.native() + L"\" \"" + wintest::probe_child().native() + L"\" " + event +
                        L" \"" + id_file.native() + L"\"";
    (void)wintest::run_command_line(holder, line);
    const auto id = platform::read_file(id_file);
    ASSERT_TRUE(id) << "the held child never started: " << id.error().message;
    // If the child can no longer be opened, it is taken as already gone and the test passes.
    const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(*id));
    if (!child) return;  // already gone
    // Waits up to a minute for the child to end; on timeout the child is killed so it does not
    // linger, and the test fails.
    const DWORD waited = WaitForSingleObject(child, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(child, 1);
    CloseHandle(child);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the captured child outlived the process that started it";
}

// An ordinary child shares our console, whatever it is: none at all when Wine runs us without a
// terminal, where a child started with CREATE_NO_WINDOW gets a console of its own.
TEST(CapturedRun, OnlyNoWindowTakesTheChildOffOurConsole) {
    std::string ours = "none";
    // GetConsoleOutputCP returns 0 when the process has no console; otherwise a title unique to
    // this process marks our console.
    if (GetConsoleOutputCP() != 0) {
        const std::wstring title = L"stelvane-console-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(SetConsoleTitleW(title.c_str()));
        ours = "title:" + platform::path_text(title);
    }
    const std::vector<std::string> args{"console-state"};
    const auto ordinary = run_captured(wintest::probe_child(), args);
    const auto hidden = run_captured(wintest::probe_child(), args, {.no_window = true});
    ASSERT_TRUE(ordinary && hidden);
    EXPECT_EQ(ordinary->out, ours);
    // Only a difference is checked: the hidden child may have no console, or one with another
    // title.
    EXPECT_NE(hidden->out, ours);
}

TEST(CapturedRun, TheChildInheritsTheCurrentFolderAndEnvironment) {
    wintest::ScratchDir dir;
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // The current folder belongs to the whole process, so it is put back right after both runs and
    // before any assertion can end the test.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path.c_str()));
    const wintest::ScopedEnv marker(L"STELVANE_PROBE", L"值 value");
    const std::vector<std::string> cwd{"cwd"}, env{"env", "STELVANE_PROBE"};
    const auto in_folder = run_captured(wintest::probe_child(), cwd);
    const auto with_env = run_captured(wintest::probe_child(), env);
    SetCurrentDirectoryW(old);
    ASSERT_TRUE(in_folder && with_env);
    EXPECT_EQ(in_folder->out, platform::path_text(dir.path));
    EXPECT_EQ(with_env->out, "值 value");
}

TEST(CapturedRun, AChildInAChineseFolderGetsItsPathAndArgumentsIntact) {
    wintest::ScratchDir dir;
    const auto child = dir.path / L"程序 文件夹" / L"探针.exe";
    // The copy sits in a folder with a blank and Chinese characters; whoami reports the path the
    // child sees for itself.
    wintest::copy_probe(child);
    const std::string child_text = platform::path_text(child);
    const std::vector<std::string> whoami{"whoami"}, argv{"argv", child_text, platform::path_text(dir.path)};
    const auto self = run_captured(child, whoami);
    ASSERT_TRUE(self) << self.error().message;
    EXPECT_EQ(self->out, child_text);
    const auto items = run_captured(child, argv);
    ASSERT_TRUE(items) << items.error().message;
    EXPECT_EQ(split_items(items->out), (std::vector<std::string>{child_text, platform::path_text(dir.path)}));
}

TEST(CapturedRun, NoWindowStartsTheChildWithoutAConsoleWindow) {
    const std::vector<std::string> args{"console"};
    const auto hidden = run_captured(wintest::probe_child(), args, {.no_window = true});
    ASSERT_TRUE(hidden) << hidden.error().message;
    EXPECT_EQ(hidden->out, "none");
}

TEST(CapturedRun, AMissingProgramFileIsTheSystemsFileNotFoundError) {
    wintest::ScratchDir dir;
    const auto run = run_captured(dir.path / L"不存在.exe", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, platform::os_error_text(ERROR_FILE_NOT_FOUND));
    // ERROR_FILE_NOT_FOUND is 2, and os_error_text ends its text with that number.
    EXPECT_TRUE(run.error().message.ends_with(" (os error 2)")) << run.error().message;
}

TEST(CapturedRun, AnArgumentWithANulCharacterIsRefused) {
    // An embedded NUL cannot survive in a command line, so the argument must be refused rather
    // than cut short.
    const std::vector<std::string> args{"argv", std::string("a\0b", 3)};
    const auto run = run_captured(wintest::probe_child(), args);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "argument contains a NUL character");
}

// Starts the probe child detached with our standard output going to a file, waits until the child
// signals the named event it is given after `mode`, and returns the items it wrote.
std::vector<std::string> detached_output(const std::string& mode, const std::wstring& event_name,
                                         const std::vector<std::string>& items) {
    wintest::ScratchDir dir;
    const auto log = dir.path / L"输出.txt";
    const HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE old_out = GetStdHandle(STD_OUTPUT_HANDLE);
    // The child gets the file as its standard output only while SetStdHandle points there; our own
    // is restored right after the start.
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    // The event name is narrowed one character at a time, which is correct only for ASCII names
    // like those the callers build.
    std::vector<std::string> args{mode, std::string(event_name.begin(), event_name.end())};
    args.insert(args.end(), items.begin(), items.end());
    const auto started = platform::start_detached(wintest::probe_child(), args);
    SetStdHandle(STD_OUTPUT_HANDLE, old_out);
    CloseHandle(file);
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    // A failed start leaves nothing to wait for; otherwise the child has a minute to set the
    // event.
    const bool signalled = started && WaitForSingleObject(done, 60000) == WAIT_OBJECT_0;
    CloseHandle(done);
    EXPECT_TRUE(signalled) << "the detached child never signalled " << mode;
    // Without the event, the file may still be half written, so it is not read.
    if (!signalled) return {};
    const auto written = platform::read_file(log);
    EXPECT_TRUE(written) << (written ? "" : written.error().message);
    return written ? split_items(*written) : std::vector<std::string>{};
}

TEST(StartDetached, TheChildGetsItsItemsAndOurStandardOutput) {
    const std::wstring event_name = L"stelvane-detached-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(detached_output("signal", event_name, {"two words", "张三"}),
              (std::vector<std::string>{"two words", "张三"}));
}

TEST(StartDetached, TheChildHoldsNoHandleOfOursBeyondTheStandardOnesAndRunsOutsideTheJob) {
    const InheritableFile leak;
    ASSERT_NE(leak.handle, INVALID_HANDLE_VALUE);
    // A captured run first, so that the job exists when the detached start comes.
    ASSERT_TRUE(run_captured(wintest::probe_child(), std::vector<std::string>{"exit", "0"}));
    const std::wstring event_name = L"stelvane-detached-state-" + std::to_wstring(GetCurrentProcessId());
    // The earlier captured run puts a job in place, so job:no shows that the detached child was
    // started outside it.
    EXPECT_EQ(detached_output("signal-state", event_name, {leak.value()}),
              (std::vector<std::string>{"holds:none", "job:no"}));
}

TEST(StartDetached, AMissingProgramIsReported) {
    // Unlike run_captured's OS error text, a program that cannot be found is reported here with a
    // fixed message.
    const auto started = platform::start_detached("no-such-program-anywhere", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "program not found");
}

}  // namespace
