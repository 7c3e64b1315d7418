#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "payload/payload.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using Json = nlohmann::json;
using wintest::Path;

std::string read_text(const Path& file) {
    auto content = platform::read_file(file);
    return content ? *content : std::string("<unreadable>");
}

std::string bytes_of(std::span<const std::byte> data) {
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

std::vector<Json> calls_in(const Path& state) {
    std::vector<Json> calls;
    std::ifstream log(state / L"calls.jsonl", std::ios::binary);
    for (std::string line; std::getline(log, line);) calls.push_back(Json::parse(line));
    return calls;
}

std::vector<Json> calls_of(const std::vector<Json>& calls, std::string_view tool) {
    std::vector<Json> found;
    for (const Json& call : calls) {
        if (call["tool"] == tool) found.push_back(call);
    }
    return found;
}

struct RegistryPath {
    DWORD kind = REG_NONE;
    std::wstring text;
};

std::optional<RegistryPath> user_path_value() {
    wchar_t buffer[4096];
    DWORD kind = 0, size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     &kind, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return RegistryPath{kind, std::wstring(buffer, size / sizeof(wchar_t) - 1)};
}

void set_user_path(const std::wstring& text) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path", REG_EXPAND_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// A profile as a fresh Windows user has it: no earlier install, a user Path with a reference in
// it, only the system folders on PATH, and the simulated tools' log in a scratch folder.
class WholeInstall : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L".stelvane-node", L".stelvane", L".npmrc"}) std::filesystem::remove_all(home / name);
        std::filesystem::remove(*platform::desktop_dir() / L"TrevanholmeStelvane管理器.lnk");
        const Path release = platform::own_program_dir() / L"node-release";
        std::filesystem::create_directories(state.path / L"served");
        for (const wchar_t* name : {L"node-v22.22.3-win-x64.zip", L"SHASUMS256.txt"}) {
            std::filesystem::copy_file(release / name, state.path / L"served" / name);
        }
        set_user_path(L"%USERPROFILE%\\bin");
    }

    Path home = platform::profile_dir();
    Path node_dir = home / L".stelvane-node";
    std::string node_dir_text = platform::path_text(node_dir);
    wintest::ScratchDir state;
    wintest::ScopedEnv tools_dir{L"STELVANE_FAKE_TOOLS_DIR", state.path.native()};
    wintest::ScopedEnv path{L"PATH", L"C:\\windows\\system32;C:\\windows"};
};

// scripts/test-windows runs this for several profile names that Windows allows, each holding
// 张三 and characters that the interpreter, PowerShell or the quoting treat specially.
TEST_F(WholeInstall, StepsZeroToSixPrepareTheChineseNamedProfile) {
    ASSERT_NE(platform::path_text(home).find("张三"), std::string::npos) << platform::path_text(home);
    for (std::uint8_t step = 0; step <= 6; ++step) {
        const auto result = installer::run_step(step);
        ASSERT_TRUE(result) << "step " << int{step} << ": " << result.error();
    }

    // Step 1: the release unpacked and moved up into the private folder.
    for (const wchar_t* name : {L"node.exe", L"npm.cmd", L"npx.cmd", L"stelvane.cmd"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(node_dir / name)) << platform::path_text(node_dir / name);
    }
    // Step 2: no Node.js was found before, so the private one comes first; the user's Path keeps
    // its reference and its kind.
    EXPECT_TRUE(platform::process_path().starts_with(node_dir_text + ";")) << platform::process_path();
    const auto user_path = user_path_value();
    ASSERT_TRUE(user_path);
    EXPECT_EQ(user_path->kind, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(user_path->text, L"%USERPROFILE%\\bin;" + node_dir.native());
    // Step 3, through the private npm.cmd and Wine's cmd.exe.
    EXPECT_EQ(read_text(home / L".npmrc"), "registry=https://registry.npmmirror.com\n");
    // Step 4: onboarding wrote the configuration, which was then rewritten.
    const Json config = Json::parse(read_text(home / L".stelvane" / L"stelvane.json"));
    EXPECT_EQ(config["gateway"]["auth"]["mode"], "token");
    EXPECT_TRUE(config.contains("models"));
    // Steps 5 and 6.
    EXPECT_TRUE(std::filesystem::is_regular_file(home / L".stelvane" / L".env.template"));
    EXPECT_EQ(read_text(home / L".stelvane" / L"stelvane-launcher.exe"), bytes_of(payload::launcher_exe_data()));
    EXPECT_EQ(read_text(home / L".stelvane" / L"icon.ico"), bytes_of(payload::icon_data()));
    const Json link = Json::parse(read_text(*platform::desktop_dir() / L"TrevanholmeStelvane管理器.lnk"));
    EXPECT_EQ(link["TargetPath"], platform::path_text(home / L".stelvane" / L"stelvane-launcher.exe"));
    EXPECT_EQ(link["WorkingDirectory"], platform::path_text(home / L".stelvane"));
    EXPECT_EQ(link["IconLocation"], platform::path_text(home / L".stelvane" / L"icon.ico"));
    EXPECT_EQ(link["Description"], "TrevanholmeStelvane管理器 \u2014 跨境电商 AI 助手");

    // What the children received: every path with the Chinese name intact, through scripts too.
    const auto calls = calls_in(state.path);
    const auto downloads = calls_of(calls, "powershell.download");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0]["details"]["Uri"], "https://nodejs.org/dist/v22.22.3/node-v22.22.3-win-x64.zip");
    EXPECT_EQ(downloads[0]["details"]["OutFile"], platform::path_text(node_dir / L"node-v22.22.3-win-x64.zip"));
    EXPECT_EQ(downloads[1]["details"]["Uri"], "https://nodejs.org/dist/v22.22.3/SHASUMS256.txt");
    const auto install = calls_of(calls, "npm.install");
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install[0]["args"], Json({"install", "-g", "stelvane", "--prefix", node_dir_text}));
    const auto onboard = calls_of(calls, "stelvane.onboard");
    ASSERT_EQ(onboard.size(), 1u);
    EXPECT_EQ(onboard[0]["args"], Json({"onboard", "--non-interactive", "--accept-risk", "--mode", "local",
                                        "--gateway-port", "18790", "--skip-channels", "--skip-skills",
                                        "--skip-health"}));
    EXPECT_EQ(calls_of(calls, "stelvane.gateway").size(), 1u);
    for (const Json& call : calls) EXPECT_TRUE(call["stdin_at_eof"].get<bool>()) << call.dump();
}

// The mend for Chinese Windows: PowerShell's error text arrives in code page 936 and must reach
// the user as Chinese, not as U+FFFD runs.
TEST_F(WholeInstall, ADownloadFailureShowsPowerShellsTextFromTheOemCodePage) {
    if (GetOEMCP() != 936) GTEST_SKIP() << "needs the OEM code page 936 (run under a Chinese locale)";
    std::filesystem::remove(state.path / L"served" / L"node-v22.22.3-win-x64.zip");
    const auto result = installer::run_step(1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "下载失败: Invoke-WebRequest : 远程服务器返回错误: (404) 未找到。");
}

// Windows refuses to delete a file marked read-only until the mark is cleared, and the runtime's
// files may carry it (copied from read-only media, or marked by the user).
TEST_F(WholeInstall, AUsableNodeOnPathTakesReadOnlyPrivateFilesAway) {
    const Path bin = state.path / L"bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(platform::own_program_dir() / L"windows_fake_tool.exe", bin / L"node.exe");
    wintest::ScopedEnv found_node{L"PATH", bin.native() + L";C:\\windows\\system32;C:\\windows"};
    std::filesystem::create_directories(node_dir);
    const wchar_t* const names[] = {L"node.exe", L"npm.cmd", L"npx.cmd"};
    for (const wchar_t* name : names) {
        wintest::write_text(node_dir / name, "earlier");
        ASSERT_TRUE(SetFileAttributesW((node_dir / name).c_str(), FILE_ATTRIBUTE_READONLY));
    }

    const auto result = installer::run_step(1);

    EXPECT_TRUE(result) << result.error();
    for (const wchar_t* name : names) {
        EXPECT_FALSE(std::filesystem::exists(node_dir / name)) << platform::path_text(node_dir / name);
        SetFileAttributesW((node_dir / name).c_str(), FILE_ATTRIBUTE_NORMAL);  // so the next set-up can clear it
    }
    EXPECT_TRUE(calls_of(calls_in(state.path), "powershell.download").empty());
}

}  // namespace
