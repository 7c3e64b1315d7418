// Step 0: the three checks, their messages and the step's failure text.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/steps.hpp"
#include "installer/step_system_check.hpp"
#include "step_env.hpp"

namespace {

using installer::CheckItem;
using installer_tests::StepEnv;
using test_support::Reply;

// An empty optional stands for a tool that never ran. Each item then reports the unknown message
// and passes.
const std::optional<std::string> NOT_RUN;

struct FigureCase {
    std::string text;
    std::optional<double> figure;
};

// Lets googletest show the input text when a parameterised case fails.
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.text; }

class ReadFigure : public testing::TestWithParam<FigureCase> {};

// Accepts a whole-string decimal with an optional sign, fraction and exponent, plus inf, infinity
// and nan in any case. Blanks, commas, hex, a second sign, a bare exponent or any trailing
// characters give no value.
TEST_P(ReadFigure, ReadsOnlyPlainDecimalFigures) {
    const auto read = installer::read_figure(GetParam().text);
    const auto& want = GetParam().figure;
    // Asserting first guarantees read holds a value before it is dereferenced below.
    ASSERT_EQ(read.has_value(), want.has_value()) << GetParam().text;
    if (!want) return;
    // NaN never equals itself, so it is checked with isnan instead.
    if (std::isnan(*want)) {
        EXPECT_TRUE(std::isnan(*read));
    } else {
        EXPECT_EQ(*read, *want);
    }
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Overflow yields a signed infinity and underflow yields zero rather than no value, as 1e400,
// -1e400 and 1e-400 show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFigure,
    testing::Values(FigureCase{"15.87", 15.87}, FigureCase{"+1", 1.0}, FigureCase{"-2.5", -2.5},
                    FigureCase{"1.", 1.0}, FigureCase{".5", 0.5}, FigureCase{"1e3", 1000.0},
                    FigureCase{"25E-1", 2.5}, FigureCase{"1e+2", 100.0}, FigureCase{"007", 7.0},
                    FigureCase{"inf", INF}, FigureCase{"-Infinity", -INF}, FigureCase{"NaN", NaN},
                    FigureCase{"nan", NaN}, FigureCase{"1e400", INF}, FigureCase{"-1e400", -INF},
                    FigureCase{"1e-400", 0.0}, FigureCase{"0.0000e99999", 0.0},
                    FigureCase{"", std::nullopt}, FigureCase{".", std::nullopt},
                    FigureCase{"1,5", std::nullopt}, FigureCase{"e5", std::nullopt},
                    FigureCase{"1e", std::nullopt}, FigureCase{"1e+", std::nullopt},
                    FigureCase{" 1", std::nullopt}, FigureCase{"1 ", std::nullopt},
                    FigureCase{"0x10", std::nullopt}, FigureCase{"--1", std::nullopt},
                    FigureCase{"+-1", std::nullopt}, FigureCase{"1.2.3", std::nullopt},
                    FigureCase{"infinity1", std::nullopt}, FigureCase{"nan(1)", std::nullopt},
                    FigureCase{"16 GB", std::nullopt}, FigureCase{"inff", std::nullopt}));

struct ItemCase {
    std::optional<std::string> output;
    std::string message;
    bool ok;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << (c.output ? *c.output : "<not run>"); }

class WindowsItem : public testing::TestWithParam<ItemCase> {};
class MemoryItem : public testing::TestWithParam<ItemCase> {};
class DiskItem : public testing::TestWithParam<ItemCase> {};

TEST_P(WindowsItem, Message) {
    const CheckItem item = installer::windows_item(GetParam().output);
    EXPECT_EQ(item.message, GetParam().message);
    EXPECT_EQ(item.ok, GetParam().ok);
}

TEST_P(MemoryItem, Message) {
    const CheckItem item = installer::memory_item(GetParam().output);
    EXPECT_EQ(item.message, GetParam().message);
    EXPECT_EQ(item.ok, GetParam().ok);
}

TEST_P(DiskItem, Message) {
    const CheckItem item = installer::disk_item(GetParam().output);
    EXPECT_EQ(item.message, GetParam().message);
    EXPECT_EQ(item.ok, GetParam().ok);
}

// Output naming version 10 or 11 passes with a short label. Anything else, even empty output,
// fails and quotes the whole output after the colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsItem,
    testing::Values(
        ItemCase{"Microsoft Windows [Version 10.0.19045.3803]", "✓ Windows 10", true},
        ItemCase{"Microsoft Windows [Version 10.0.19041.1110]", "✓ Windows 11", true},
        ItemCase{"Microsoft Windows [版本 11]", "✓ Windows 11", true},
        ItemCase{"Microsoft Windows [Version 6.1.7601]",
                 "✗ 需要 Windows 10+，当前: Microsoft Windows [Version 6.1.7601]", false},
        ItemCase{"", "✗ 需要 Windows 10+，当前: ", false},
        ItemCase{NOT_RUN, "未知", true}));

// The figure is shown to one decimal with halves rounded away from zero, and pass or fail is
// judged on that shown value. For example, 3.96 shows 4.0 and passes, while 3.94 shows 3.9 and
// fails. NaN fails, infinity passes, and text that is not a plain figure gives the unknown message
// as a pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryItem,
    testing::Values(ItemCase{"3.96", "✓ 4.0 GB", true},
                    ItemCase{"3.94", "✗ 仅 3.9 GB，需要 ≥ 4 GB", false},
                    ItemCase{"16", "✓ 16.0 GB", true},
                    ItemCase{"15.87", "✓ 15.9 GB", true},
                    ItemCase{"3.8", "✗ 仅 3.8 GB，需要 ≥ 4 GB", false},
                    // Halves go away from zero.
                    ItemCase{"0.25", "✗ 仅 0.3 GB，需要 ≥ 4 GB", false},
                    ItemCase{"-0.25", "✗ 仅 -0.3 GB，需要 ≥ 4 GB", false},
                    ItemCase{"-1", "✗ 仅 -1.0 GB，需要 ≥ 4 GB", false},
                    ItemCase{"NaN", "✗ 仅 NaN GB，需要 ≥ 4 GB", false},
                    ItemCase{"inf", "✓ inf GB", true},
                    ItemCase{"15,87", "未知", true},
                    ItemCase{"", "未知", true},
                    ItemCase{"Get-CimInstance : 拒绝访问。", "未知", true},
                    ItemCase{NOT_RUN, "未知", true}));

// The figure is shown as a whole number within 0 to 4294967295. For example, 1.96 shows 2 and
// passes, while 1.94 shows 1 and fails. Negatives and NaN show 0, and 5e9 shows the maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskItem,
    testing::Values(ItemCase{"1.96", "✓ 2 GB 可用", true},
                    ItemCase{"1.94", "✗ 仅 1 GB，需要 ≥ 2 GB", false},
                    ItemCase{"250.75", "✓ 250 GB 可用", true},
                    ItemCase{"-5", "✗ 仅 0 GB，需要 ≥ 2 GB", false},
                    ItemCase{"NaN", "✗ 仅 0 GB，需要 ≥ 2 GB", false},
                    ItemCase{"5e9", "✓ 4294967295 GB 可用", true},
                    ItemCase{"4294967295.9", "✓ 4294967295 GB 可用", true},
                    ItemCase{"0.25", "✗ 仅 0 GB，需要 ≥ 2 GB", false},
                    ItemCase{"1,5", "未知", true},
                    ItemCase{NOT_RUN, "未知", true}));

// Only items with ok false are returned, in their original order. Passing items, unknown ones
// included, add nothing.
TEST(FailedCheckMessages, KeepsTheFailingMessagesInOrder) {
    const std::vector<CheckItem> none;
    EXPECT_TRUE(installer::failed_check_messages(none).empty());
    const std::vector<CheckItem> passing{{"✓ Windows 10", true}, {"未知", true}};
    EXPECT_TRUE(installer::failed_check_messages(passing).empty());
    const std::vector<CheckItem> mixed{{"c", false}, {"✓", true}, {"a", false}, {"b", false}};
    EXPECT_EQ(installer::failed_check_messages(mixed), (std::vector<std::string>{"c", "a", "b"}));
}

// ---- The step with real child programs -------------------------------------------------

TEST(CheckSystem, RunsTheThreeToolsInOrderWithTheirExactItems) {
    // Success is a default-constructed StepResult, so equality with StepResult{} means every check
    // passed.
    StepEnv env;
    EXPECT_EQ(installer::check_system(), installer::StepResult{});

    const auto calls = env.tools.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].program, "cmd");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/c", "ver"}));
    EXPECT_EQ(calls[1].action, "powershell.memory");
    // Each query is passed as a single -Command argument after -NoProfile.
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"-NoProfile", "-Command", std::string(installer::MEMORY_QUERY)}));
    EXPECT_EQ(calls[2].action, "powershell.disk");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"-NoProfile", "-Command", std::string(installer::DISK_QUERY)}));
    // Every check runs with standard input already at its end and inside the caller's session.
    for (const auto& call : calls) {
        EXPECT_TRUE(call.stdin_at_eof) << call.action;
        EXPECT_FALSE(call.new_session) << call.action;
    }
}

TEST(CheckSystem, TheQueriesAreTheExactPowerShellExpressions) {
    EXPECT_EQ(installer::MEMORY_QUERY, "(Get-CimInstance Win32_OperatingSystem).TotalVisibleMemorySize / 1MB");
    EXPECT_EQ(installer::DISK_QUERY, "(Get-CimInstance Win32_LogicalDisk -Filter \"DeviceID='C:'\").FreeSpace / 1GB");
}

struct StepCase {
    std::string name;
    std::vector<std::string> tools;
    Reply ver, memory, disk;
    // Holds the exact expected error text, or no value when the step should succeed.
    std::optional<std::string> failure;  // none: success
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class CheckSystemStep : public testing::TestWithParam<StepCase> {};

TEST_P(CheckSystemStep, DecidesFromTheFailingChecks) {
    const StepCase& c = GetParam();
    // Only the named fake tools exist. A missing program leaves its check unrun, so it passes as
    // unknown; with no tools at all, even the Windows 7 reply is never seen.
    StepEnv env(c.tools);
    env.tools.answer("cmd.ver", c.ver);
    env.tools.answer("powershell.memory", c.memory);
    env.tools.answer("powershell.disk", c.disk);

    // Standard output is trimmed before it is judged, so the CR LF around replies does not matter.
    // Exit status and standard error are ignored.
    const auto result = installer::check_system();
    if (c.failure) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *c.failure);
    } else {
        EXPECT_TRUE(result.has_value()) << result.error();
    }
}

const std::vector<std::string> ALL = test_support::FakeTools::all_tool_names();
// A reply holds the exit status, standard output and standard error, in that order.
const Reply WIN10{0, "\r\nMicrosoft Windows [Version 10.0.19045.3803]\r\n", ""};
const Reply WIN7{0, "\r\nMicrosoft Windows [Version 6.1.7601]\r\n", ""};
const Reply MEM16{0, "15.87\r\n", ""};
const Reply DISK250{0, "250.75\r\n", ""};

// After the fixed prefix, the failing messages are joined by a comma and a blank, in check order.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSystemStep,
    testing::Values(
        StepCase{"AllPass", ALL, WIN10, MEM16, DISK250, std::nullopt},
        StepCase{"MemoryAloneFails", ALL, WIN10, {0, "3.8\r\n", ""}, DISK250,
                 "硬件不满足: ✗ 仅 3.8 GB，需要 ≥ 4 GB"},
        StepCase{"AllThreeFailJoinedWithCommas", ALL, WIN7, {0, "3.8\r\n", ""}, {0, "1.94\r\n", ""},
                 "硬件不满足: ✗ 需要 Windows 10+，当前: Microsoft Windows [Version 6.1.7601], "
                 "✗ 仅 3.8 GB，需要 ≥ 4 GB, ✗ 仅 1 GB，需要 ≥ 2 GB"},
        StepCase{"EmptyVerOutput", ALL, {0, "\r\n", ""}, MEM16, DISK250,
                 "硬件不满足: ✗ 需要 Windows 10+，当前: "},
        StepCase{"ExitStatusIgnoredTheNumberCounts", ALL, WIN10, {1, "3.8", "warning"}, {1, "250", "x"},
                 "硬件不满足: ✗ 仅 3.8 GB，需要 ≥ 4 GB"},
        StepCase{"FailingVerExitStatusIgnored", ALL, {1, "Microsoft Windows [Version 10.0.1]", ""}, MEM16,
                 DISK250, std::nullopt},
        StepCase{"QueryErrorPassesAsUnknown", ALL, WIN10, {1, "", "Get-CimInstance : 拒绝访问。"},
                 {0, "1,5\r\n", ""}, std::nullopt},
        StepCase{"NoPowerShellMemoryAndDiskPassUnknown", {"cmd"}, WIN7, {0, "1", ""}, {0, "1", ""},
                 "硬件不满足: ✗ 需要 Windows 10+，当前: Microsoft Windows [Version 6.1.7601]"},
        StepCase{"NoToolsAtAllPasses", {}, WIN7, {0, "1", ""}, {0, "1", ""}, std::nullopt}),
    [](const auto& p) { return p.param.name; });

// A failing first check does not stop the later ones; all three tools still run.
TEST(CheckSystem, RunsAllThreeChecksEvenWhenTheFirstFails) {
    StepEnv env;
    env.tools.answer("cmd.ver", WIN7);
    EXPECT_FALSE(installer::check_system().has_value());
    EXPECT_EQ(env.actions(), (std::vector<std::string>{"cmd.ver", "powershell.memory", "powershell.disk"}));
}

}  // namespace
