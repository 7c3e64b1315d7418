// Runs the seven steps in order, as the install thread does, and checks what a whole successful
// install leaves on disk and which programs it ran with which items.

#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "payload/payload.hpp"
#include "platform/platform.hpp"
#include "support/fake_tools.hpp"
#include "support/node_fixture.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_text;

// Copies the raw bytes into a string so they can be compared with what read_text returns.
std::string bytes_of(std::span<const std::byte> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Lists one level only; directory_iterator throws if the folder is absent.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class WholeInstall : public testing::Test {
protected:
    WholeInstall() {
        // The fake tools serve a generated Node archive and its checksum file at the download
        // URLs, so step 1 needs no network. The Desktop folder is created for the shortcut written
        // in step 6.
        const auto fixture = test_support::make_node_fixture(home.scratch());
        tools.serve(test_support::NODE_ARCHIVE_URL, fixture.archive);
        tools.serve(test_support::NODE_CHECKSUMS_URL, fixture.checksums);
        fs::create_directories(home.path() / "Desktop");
    }

    // Every stage in index order, stopping at the first failure, as the install thread does.
    void install() const {
        // ASSERT_TRUE returns only from this function. Callers therefore wrap install in
        // ASSERT_NO_FATAL_FAILURE so the test ends at the first failed step.
        for (std::uint8_t index = 0; index < 7; ++index) {
            const auto result = installer::run_step(index);
            ASSERT_TRUE(result.has_value()) << "step " << int(index) << ": " << result.error();
        }
    }

    fs::path node_dir() const { return home.path() / ".stelvane-node"; }
    fs::path product_dir() const { return home.path() / ".stelvane"; }
    std::string gateway_token() const {
        // value gives an empty string when the token key is missing.
        return json::parse(read_text(product_dir() / "stelvane.json"))["gateway"]["auth"].value("token", "");
    }

    // A profile name with an apostrophe, a blank and CJK, as real user folders have.
    test_support::TempHome home{"O'Brien 李"};
    test_support::FakeTools tools{home.scratch() / "tools"};
};

TEST_F(WholeInstall, LeavesTheRuntimeTheProductAndTheShortcut) {
    ASSERT_NO_FATAL_FAILURE(install());

    EXPECT_EQ(names_in(node_dir()),
              (std::set<std::string>{"LICENSE", "node.exe", "node_modules", "npm.cmd", "npx.cmd", "stelvane.cmd"}));
    // The process PATH becomes the private runtime folder followed by the fake tools' folder,
    // joined by a colon. The user PATH holds only the runtime folder.
    EXPECT_EQ(platform::process_path(), node_dir().string() + ":" + tools.bin_dir().string());
    EXPECT_EQ(platform::read_user_path().value(), node_dir().string());
    EXPECT_EQ(read_text(home.path() / ".npmrc"), "registry=https://registry.npmmirror.com\n");

    const json config = json::parse(read_text(product_dir() / "stelvane.json"));
    EXPECT_EQ(config["gateway"]["auth"]["mode"], "token");
    // The generated gateway token is 64 characters long.
    EXPECT_EQ(gateway_token().size(), 64u);
    EXPECT_TRUE(config.contains("models"));
    EXPECT_TRUE(config.contains("agents"));
    EXPECT_TRUE(read_text(product_dir() / ".env.template").starts_with("# Stelvane 环境变量配置\n"));
    EXPECT_TRUE(read_text(product_dir() / "stelvane-launcher.exe") == bytes_of(payload::launcher_exe_data()));
    EXPECT_TRUE(read_text(product_dir() / "icon.ico") == bytes_of(payload::icon_data()));

    // The fake shortcut tool records the shortcut as JSON, so its fields can be read back
    // directly.
    const json shortcut = json::parse(read_text(home.path() / "Desktop" / "TrevanholmeStelvane管理器.lnk"));
    EXPECT_EQ(shortcut["TargetPath"], (product_dir() / "stelvane-launcher.exe").string());
    EXPECT_EQ(shortcut["WorkingDirectory"], product_dir().string());
    EXPECT_EQ(shortcut["IconLocation"], (product_dir() / "icon.ico").string());
    EXPECT_EQ(shortcut["Description"], "TrevanholmeStelvane管理器 — 跨境电商 AI 助手");
}

TEST_F(WholeInstall, RunsEachProgramOnceInOrderWithStandardInputAtItsEnd) {
    ASSERT_NO_FATAL_FAILURE(install());

    const auto calls = tools.calls();
    std::vector<std::string> actions;
    for (const auto& call : calls) actions.push_back(call.action);
    // Step 5 runs no program, so nothing appears between the step 4 and step 6 calls.
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "cmd.ver", "powershell.memory", "powershell.disk",                  // step 0
                           "node.version", "powershell.download", "powershell.download",      // step 1
                           "powershell.unpack",                                                //
                           "node.version",                                                     // step 2
                           "npm.config",                                                       // step 3
                           "npm.install", "stelvane.onboard", "stelvane.gateway",              // step 4
                           "powershell.shortcut"}));                                           // step 6

    const std::string new_path = node_dir().string() + ":" + tools.bin_dir().string();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_TRUE(calls[i].stdin_at_eof) << calls[i].action;
        // Only the gateway call starts in a new session.
        EXPECT_EQ(calls[i].new_session, calls[i].action == "stelvane.gateway") << calls[i].action;
        // Everything after step 2 inherits the PATH it set.
        if (i > 7) {
            EXPECT_EQ(calls[i].path_env, new_path) << calls[i].action;
        }
    }
    // npm runs through the private runtime's npm.cmd rather than a bare name on PATH, and the
    // install uses --prefix to put the package in that same folder.
    EXPECT_EQ(calls[8].argv0, (node_dir() / "npm.cmd").string()) << "the private npm from the archive";
    EXPECT_EQ(calls[9].argv0, (node_dir() / "npm.cmd").string());
    EXPECT_EQ(calls[9].args,
              (std::vector<std::string>{"install", "-g", "stelvane", "--prefix", node_dir().string()}));
    EXPECT_EQ(calls[10].argv0, (node_dir() / "stelvane.cmd").string());
    EXPECT_EQ(calls[11].args, (std::vector<std::string>{"gateway", "install"}));
}

TEST_F(WholeInstall, ASecondInstallSucceedsAndKeepsTheGatewayToken) {
    ASSERT_NO_FATAL_FAILURE(install());
    const std::string token = gateway_token();
    const std::string user_path_file = read_text(home.path() / ".config" / "environment.d" / "90-user-path.conf");
    tools.clear_calls();
    // This time the onboarding leaves the configuration it finds in place.
    tools.answer("stelvane.onboard", {}, {{"write_config", false}});

    ASSERT_NO_FATAL_FAILURE(install());

    EXPECT_EQ(gateway_token(), token);
    // The user PATH file is unchanged byte for byte, so a second run adds no duplicate entry.
    EXPECT_EQ(read_text(home.path() / ".config" / "environment.d" / "90-user-path.conf"), user_path_file);
    EXPECT_TRUE(fs::exists(node_dir() / "stelvane.cmd")) << "cleared with the old runtime, put back by npm";
    // After the second unpack, the versioned folder from the archive stays beside the runtime,
    // holding only node_modules.
    EXPECT_EQ(names_in(node_dir() / "node-v22.22.3-win-x64"), std::set<std::string>{"node_modules"})
        << "the runtime's folder could not move over the existing one";
    // Calls were cleared after the first install, so this counts only the second run, which
    // downloads again.
    EXPECT_EQ(tools.calls_of("powershell.download").size(), 2u);
}

}  // namespace
