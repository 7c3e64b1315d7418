#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/program_search.hpp"
#include "test_support.hpp"

namespace {

using platform::run_captured;
using wintest::split_items;

// A script that hands all its arguments on to the probe beside it, the way npm's shims hand
// theirs to node.
constexpr std::string_view FORWARDING_SCRIPT = "@\"%~dp0probe_child.exe\" crt-argv %*\r\n";

struct ScriptFolder {
    ScriptFolder() {
        wintest::copy_probe(probe);
        wintest::write_text(script, FORWARDING_SCRIPT);
    }
    wintest::ScratchDir dir;
    wintest::Path probe = dir.path / L"probe_child.exe";
    wintest::Path script = dir.path / L"转发 脚本.cmd";
};

// What the interpreter would otherwise split, run or expand with delayed expansion: its
// operators and escape character, quotes, and backslashes next to quotes.
const std::vector<std::string> INTERPRETER_ITEMS = {
    "!x!",
    "!PATH!",
    "a&b",
    "a && echo injected",
    "^",
    "^^",
    "a|b",
    "<in >out",
    "(paren)",
    "\"",
    "say \"hi\"",
    "\"&calc&\"",
    "two words",
    "",
    "ends in backslash\\",
    "back\\\"quote",
    "a=b;c,d",
    "张三",
    "plain",
};

// Variable references and lone percent signs, which the interpreter expands on its command line.
const std::vector<std::string> PERCENT_ITEMS = {
    "%PATH%", "%", "%%", "100%", "%USERPROFILE%\\bin", "%~dp0", "%cd%", "a % b %", "\"%PATH%\"",
};

TEST(CommandScript, ItemsReachTheProgramBehindTheScriptUnchanged) {
    ScriptFolder folder;
    const auto run = run_captured(folder.script, INTERPRETER_ITEMS);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_status, 0) << run->err;
    EXPECT_EQ(split_items(run->out), INTERPRETER_ITEMS);
}

TEST(CommandScript, EachItemAloneReachesTheProgramUnchanged) {
    ScriptFolder folder;
    for (const auto& item : INTERPRETER_ITEMS) {
        const std::vector<std::string> args{item};
        const auto run = run_captured(folder.script, args);
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(split_items(run->out), args) << item;
    }
}

// The interpreter's own command line is where a reference would be expanded; seen through a
// program in the script's place, every percent sign must come out of it as it went in.
TEST(CommandScript, TheInterpreterExpandsNoReferenceInAnItem) {
    ScriptFolder folder;
    std::vector<std::string> args{"crt-argv"};
    args.insert(args.end(), PERCENT_ITEMS.begin(), PERCENT_ITEMS.end());
    const auto line = platform::windows::script_command_line(folder.probe, args);
    ASSERT_TRUE(line) << line.error().message;
    const std::string out = wintest::run_command_line(platform::windows::command_interpreter(), *line);
    EXPECT_EQ(split_items(out), PERCENT_ITEMS);
}

TEST(CommandScript, ItemsWithPercentSignsReachTheProgramBehindTheScriptUnchanged) {
    // Wine's interpreter scans the text that %* brings into a script line once more for
    // references, which Windows' does not; under Wine the test above covers the quoting.
    if (wintest::under_wine()) GTEST_SKIP() << "Wine's cmd expands references inside %* again";
    ScriptFolder folder;
    const auto run = run_captured(folder.script, PERCENT_ITEMS);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(split_items(run->out), PERCENT_ITEMS);
}

TEST(CommandScript, IsFoundByTheProgramSearchUnderItsBareName) {
    ScriptFolder folder;
    wintest::write_text(folder.dir.path / L"npm.cmd", FORWARDING_SCRIPT);
    const wintest::ScopedEnv path(L"PATH", folder.dir.path.native());
    const std::vector<std::string> args{"config", "set", "registry", "https://registry.example.com"};
    const auto run = run_captured("npm.cmd", args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(split_items(run->out), args);
}

TEST(CommandScript, IsRecognisedAfterTrailingDotsAndBlanks) {
    ScriptFolder folder;
    const std::vector<std::string> args{"a&b"};
    for (const wchar_t* suffix : {L".", L" ", L". ."}) {
        const auto run = run_captured(folder.script.native() + suffix, args);
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(split_items(run->out), args);
    }
}

TEST(CommandScript, TheExitStatusOfTheScriptIsReported) {
    wintest::ScratchDir dir;
    const auto script = dir.path / L"失败.cmd";
    wintest::write_text(script, "@echo failed 1>&2\r\n@exit /b 7\r\n");
    const auto run = run_captured(script, {});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_status, 7);
    EXPECT_NE(run->err.find("failed"), std::string::npos) << run->err;
}

TEST(CommandScript, AMissingScriptIsTheSystemsFileNotFoundError) {
    wintest::ScratchDir dir;
    const auto run = run_captured(dir.path / L"缺少.cmd", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, platform::os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST(CommandScript, ItemsTheInterpreterCannotCarryAreRefused) {
    ScriptFolder folder;
    for (const std::string& item : {std::string("line\nbreak"), std::string("carriage\rreturn"),
                                    std::string("nul\0byte", 8), std::string("\n")}) {
        const std::vector<std::string> args{"fine", item};
        const auto run = run_captured(folder.script, args);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message, "batch file arguments are invalid");
    }
}

}  // namespace
