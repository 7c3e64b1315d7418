// Steps 5 and 6: the environment template, the desktop manager, its icon and the shortcut.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/step_desktop_manager.hpp"
#include "installer/step_env_template.hpp"
#include "installer/steps.hpp"
#include "payload/payload.hpp"
#include "support/file_size_limit.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::FakeTools;
using test_support::Reply;
using test_support::TempHome;

// Expected text of the environment template, compared byte for byte: seven lines, each ending in a
// plain line feed. Any extra byte in the installer's constant fails both the constant test and the
// step tests, whether it is a carriage return or a leading mark.
const std::string EXPECTED_TEMPLATE =
    "# Stelvane 环境变量配置\n"
    "# 复制为 .env 并填入你的 API Key\n"
    "# 也可在管理器的「配置」面板中可视化填写\n"
    "\n"
    "# DeepSeek API Key（必填）\n"
    "# 获取地址: https://platform.deepseek.com/api_keys\n"
    "# DEEPSEEK_API_KEY=\"sk-在此填入你的密钥\"\n";

// Turns a payload byte span into a std::string of the same length so it can be compared with
// read_text's result. The explicit size keeps embedded zero bytes that a C-string constructor
// would cut off.
std::string bytes_of(std::span<const std::byte> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Gives each test its own temporary home and a folder of fake tools that record their calls. The
// constructor argument lets a subclass pick an unusual home name. home is declared before tools,
// so the tools folder is made under a home scratch area that already exists.
class Deploy : public testing::Test {
protected:
    explicit Deploy(const std::string& home_name = "home") : home(home_name) {
        // The desktop folder is created up front so the shortcut has somewhere to go.
        // without_desktop changes where the desktop is looked up instead of deleting this folder.
        fs::create_directories(desktop());
    }

    TempHome home;
    FakeTools tools{home.scratch() / "tools"};

    fs::path dir() const { return home.path() / ".stelvane"; }
    fs::path desktop() const { return home.path() / "Desktop"; }
    // The fake PowerShell writes the shortcut's properties as JSON into this file, and the tests
    // parse it from there.
    fs::path shortcut() const { return desktop() / "TrevanholmeStelvane管理器.lnk"; }
    fs::path launcher() const { return dir() / "stelvane-launcher.exe"; }
    fs::path icon() const { return dir() / "icon.ico"; }

    // Writes a user-dirs file whose desktop entry is empty, so the desktop lookup yields nothing
    // and the step fails with its desktop-path message.
    void without_desktop() const {
        test_support::write_text(home.path() / ".config" / "user-dirs.dirs",
                                 "XDG_DESKTOP_DIR=\"\"\n");
    }
};

TEST(EnvTemplate, IsSevenLinesEndingInLineFeedsWithoutMark) {
    EXPECT_EQ(installer::ENV_TEMPLATE_TEXT, EXPECTED_TEMPLATE);
}

// The second write starts from a file with a user's line in front and expects the plain template
// back. So the step overwrites an existing file every time instead of merging with it or skipping
// it.
TEST_F(Deploy, TemplateStepWritesTheTemplateAndReplacesAUsersEdits) {
    ASSERT_TRUE(installer::write_env_template().has_value());
    EXPECT_EQ(test_support::read_text(dir() / ".env.template"), EXPECTED_TEMPLATE);

    test_support::write_text(dir() / ".env.template",
                             "DEEPSEEK_API_KEY=\"mine\"\n" + EXPECTED_TEMPLATE);
    ASSERT_TRUE(installer::write_env_template().has_value());
    EXPECT_EQ(test_support::read_text(dir() / ".env.template"), EXPECTED_TEMPLATE);
}

TEST_F(Deploy, TemplateStepFailsWhenTheTemplateCannotBeWritten) {
    // A folder at the template's path makes the write fail. The whole message is checked,
    // including its prefix and the OS error text.
    fs::create_directories(dir() / ".env.template");
    EXPECT_EQ(installer::write_env_template(),
              installer::step_failure("写入失败: Is a directory (os error 21)"));
}

// A plain file at the product folder's path makes creating the folder fail in both steps, and only
// the message's prefix and its OS error suffix are checked. Afterwards no tool has run and the
// file is untouched.
TEST_F(Deploy, BothStepsFailWhenAFileTakesTheProductFoldersName) {
    test_support::write_text(dir(), "not a folder");
    for (const auto& result :
         {installer::write_env_template(), installer::deploy_desktop_manager()}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().starts_with("创建目录失败: ")) << result.error();
        EXPECT_TRUE(result.error().ends_with(" (os error 17)")) << result.error();
    }
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(test_support::read_text(dir()), "not a folder");
}

// Launcher and icon must equal the payload data exactly. The shortcut comes from one PowerShell
// call with three arguments, starting -NoProfile -Command, with stdin at end of file. Its recorded
// properties must name the launcher, the product folder and the icon.
TEST_F(Deploy, DesktopManagerStepWritesBothFilesByteForByteAndTheShortcut) {
    fs::create_directories(dir());
    ASSERT_TRUE(installer::deploy_desktop_manager().has_value());

    EXPECT_EQ(test_support::read_text(launcher()), bytes_of(payload::launcher_exe_data()));
    EXPECT_EQ(test_support::read_text(icon()), bytes_of(payload::icon_data()));

    const auto calls = tools.calls_of("powershell.shortcut");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 3u);
    EXPECT_EQ(calls[0].args[0], "-NoProfile");
    EXPECT_EQ(calls[0].args[1], "-Command");
    EXPECT_TRUE(calls[0].stdin_at_eof);
    EXPECT_EQ(json::parse(test_support::read_text(shortcut())),
              json({{"TargetPath", launcher().string()},
                    {"Description", "TrevanholmeStelvane管理器 — 跨境电商 AI 助手"},
                    {"WorkingDirectory", dir().string()},
                    {"IconLocation", icon().string()}}));
}

TEST_F(Deploy, DesktopManagerStepStopsWhenTheLauncherCannotBeReplaced) {
    // A folder at the launcher's path fails the first write and the step stops there. The icon is
    // never written and no tool runs, so the launcher is written first.
    fs::create_directories(launcher());
    EXPECT_EQ(installer::deploy_desktop_manager(),
              installer::step_failure("写入主程序失败: Is a directory (os error 21)"));
    EXPECT_FALSE(fs::exists(icon()));
    EXPECT_TRUE(tools.calls().empty());
}

// The size limit lasts only for this scope and makes writing the launcher fail as too large. The
// earlier launcher must survive unchanged and the folder must hold one entry. So the step writes a
// new file beside the launcher and deletes it again on failure, rather than writing over the
// launcher in place.
TEST_F(Deploy, AFullDiskNeverLeavesATruncatedLauncher) {
    test_support::write_text(launcher(), "the launcher of an earlier run");
    {
        test_support::FileSizeLimit full_disk(4096);
        EXPECT_EQ(installer::deploy_desktop_manager(),
                  installer::step_failure("写入主程序失败: File too large (os error 27)"));
    }
    EXPECT_EQ(test_support::read_text(launcher()), "the launcher of an earlier run");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1)
        << "the new file is gone again";
}

// Without a desktop the step fails after the launcher is written but before the icon. The launcher
// already holds the payload, the icon is absent and no tool has run.
TEST_F(Deploy, DesktopManagerStepNeedsADesktopAfterWritingTheLauncher) {
    without_desktop();
    EXPECT_EQ(installer::deploy_desktop_manager(), installer::step_failure("无法获取桌面路径"));
    EXPECT_EQ(test_support::read_text(launcher()), bytes_of(payload::launcher_exe_data()));
    EXPECT_FALSE(fs::exists(icon()));
    EXPECT_TRUE(tools.calls().empty());
}

TEST_F(Deploy, DesktopManagerStepStopsWhenTheIconCannotBeWritten) {
    // A folder at the icon's path fails the icon write, and no shortcut is attempted.
    fs::create_directories(icon());
    EXPECT_EQ(installer::deploy_desktop_manager(),
              installer::step_failure("写入图标失败: Is a directory (os error 21)"));
    EXPECT_TRUE(tools.calls().empty());
}

// FakeTools given a list of names provides only those, here without powershell, so starting the
// shortcut command fails with "program not found". By then both files exist at the payload's
// sizes.
TEST(DeployWithoutPowerShell, FailsAfterBothFilesWereWritten) {
    TempHome home;
    FakeTools tools(home.scratch() / "tools", {"cmd", "node", "npm.cmd", "stelvane.cmd"});
    EXPECT_EQ(installer::deploy_desktop_manager(),
              installer::step_failure("创建快捷方式失败: program not found"));
    EXPECT_EQ(fs::file_size(home.path() / ".stelvane" / "stelvane-launcher.exe"),
              payload::launcher_exe_data().size());
    EXPECT_EQ(fs::file_size(home.path() / ".stelvane" / "icon.ico"), payload::icon_data().size());
}

// The fake PowerShell exits with status 1 and an error text. The step still succeeds and no
// shortcut exists, so the script's exit status is not treated as a step failure.
TEST_F(Deploy, DesktopManagerStepIgnoresAScriptThatFailsInsidePowerShell) {
    tools.answer("powershell.shortcut", {1, "", "New-Object : COM class not registered\r\n"});
    EXPECT_TRUE(installer::deploy_desktop_manager().has_value());
    EXPECT_EQ(tools.calls_of("powershell.shortcut").size(), 1u);
    EXPECT_FALSE(fs::exists(shortcut()));
}

// The home name mixes several kinds of quote, a dollar variable, a backtick, spaces and CJK text.
// These are characters that PowerShell treats specially inside a command.
class DeployToAwkwardHome : public Deploy {
protected:
    DeployToAwkwardHome() : Deploy("O'Brien’s $env:USERNAME `n 张‘三’ ‚x‛") {}
};

// The fake shell's recorded paths must equal the real ones character for character. That holds
// only if the script's quoting carries every character of the home name through.
TEST_F(DeployToAwkwardHome, ShortcutNamesTheRealPaths) {
    ASSERT_TRUE(installer::deploy_desktop_manager().has_value());
    const json record = json::parse(test_support::read_text(shortcut()));
    EXPECT_EQ(record["TargetPath"], launcher().string());
    EXPECT_EQ(record["WorkingDirectory"], dir().string());
    EXPECT_EQ(record["IconLocation"], icon().string());
    EXPECT_EQ(tools.calls_of("powershell.shortcut").at(0).details["ShortcutPath"],
              shortcut().string());
}

// shortcut_script puts each path in a single-quoted literal and doubles each single quote, so a'b
// becomes a''b and no value can end its string early. The lines are joined with line feeds, and
// the last line has none.
TEST(ShortcutScript, IsSevenLinesOfLiteralsWithoutFinalLineFeed) {
    const std::string script = installer::shortcut_script({
        .shortcut = "C:\\Users\\a'b\\Desktop\\TrevanholmeStelvane管理器.lnk",
        .target = "C:\\Users\\a'b\\.stelvane\\stelvane-launcher.exe",
        .working_directory = "C:\\Users\\a'b\\.stelvane",
        .icon = "C:\\Users\\a'b\\.stelvane\\icon.ico",
    });
    EXPECT_EQ(script,
              "$shell = New-Object -ComObject WScript.Shell\n"
              "$shortcut = "
              "$shell.CreateShortcut('C:\\Users\\a''b\\Desktop\\TrevanholmeStelvane管理器.lnk')\n"
              "$shortcut.TargetPath = 'C:\\Users\\a''b\\.stelvane\\stelvane-launcher.exe'\n"
              "$shortcut.Description = 'TrevanholmeStelvane管理器 — 跨境电商 AI 助手'\n"
              "$shortcut.WorkingDirectory = 'C:\\Users\\a''b\\.stelvane'\n"
              "$shortcut.IconLocation = 'C:\\Users\\a''b\\.stelvane\\icon.ico'\n"
              "$shortcut.Save()");
}

}  // namespace
