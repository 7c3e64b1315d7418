// Step 4 against the simulated npm and the package's simulated shim.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/steps.hpp"
#include "log_capture.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using installer_tests::LogCapture;
using test_support::FakeTools;
using test_support::Reply;
using test_support::TempHome;

// Onboarding arguments expected in exactly this order. The gateway port is later found in the
// rewritten configuration, where it comes from the onboarding.
const std::vector<std::string> ONBOARD_ARGS{
    "onboard", "--non-interactive", "--accept-risk", "--mode",       "local", "--gateway-port",
    "18790",   "--skip-channels",   "--skip-skills", "--skip-health"};

// node_dir is the private Node folder that npm installs into with --prefix, and the package's shim
// is expected there. config is the file the onboarding writes and the step then rewrites.
class InstallProduct : public testing::Test {
protected:
    TempHome home;
    FakeTools tools{home.scratch() / "tools"};

    fs::path node_dir() const { return home.path() / ".stelvane-node"; }
    fs::path shim() const { return node_dir() / "stelvane.cmd"; }
    fs::path config() const { return home.path() / ".stelvane" / "stelvane.json"; }

    // Names of the recorded calls in order, so a test can check which tools ran and in what
    // sequence.
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& call : tools.calls()) names.push_back(call.action);
        return names;
    }
};

// Reads the gateway token from the configuration. The conversion to std::string throws if the
// member is missing or is not a string, which fails the test.
std::string stored_token(const fs::path& config) {
    return json::parse(test_support::read_text(config))["gateway"]["auth"]["token"];
}

// The sink copies the call list when the info event arrives. Comparing that copy shows the message
// is logged after the onboarding and before the gateway call. npm is reached by program search as
// plain npm.cmd, the shim by its full path, and only the gateway call starts a new session.
TEST_F(InstallProduct, RunsNpmOnboardingAndGatewayWithTheirExactItems) {
    std::vector<std::string> actions_at_info;
    LogCapture log([&](const logging::Event& event) {
        if (event.level == logging::Level::info) actions_at_info = actions();
    });

    // A default StepResult is the success value, so this one comparison checks that the step
    // succeeded.
    ASSERT_EQ(installer::install_product(), installer::StepResult{});

    const auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].action, "npm.install");
    EXPECT_EQ(calls[0].argv0, "npm.cmd") << "no private npm.cmd: found by the program search";
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"install", "-g", "stelvane", "--prefix",
                                                       node_dir().string()}));
    EXPECT_EQ(calls[1].action, "stelvane.onboard");
    EXPECT_EQ(calls[1].argv0, shim().string());
    EXPECT_EQ(calls[1].args, ONBOARD_ARGS);
    EXPECT_FALSE(calls[1].new_session);
    EXPECT_EQ(calls[2].action, "stelvane.gateway");
    EXPECT_EQ(calls[2].argv0, shim().string());
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"gateway", "install"}));
    EXPECT_TRUE(calls[2].new_session) << "the gateway request runs without a console window";
    for (const auto& call : calls) EXPECT_TRUE(call.stdin_at_eof) << call.action;

    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, logging::Level::info);
    EXPECT_EQ(events[0].target, "stelvane_setup_lib::installer");
    EXPECT_EQ(events[0].message, "注册 Gateway 计划任务...");
    EXPECT_EQ(actions_at_info, (std::vector<std::string>{"npm.install", "stelvane.onboard"}));
}

// After one run the auth block is in token mode with a 64-character token. The onboarding's other
// members remain, and the file is readable and writable by its owner only.
TEST_F(InstallProduct, RewritesTheOnboardingsConfigurationWithoutShowingTheToken) {
    LogCapture log;
    ASSERT_TRUE(installer::install_product().has_value());

    const json doc = json::parse(test_support::read_text(config()));
    const json& auth = doc["gateway"]["auth"];
    EXPECT_EQ(auth["mode"], "token");
    EXPECT_EQ(auth["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(doc["gateway"]["port"], 18790) << "the onboarding's other gateway members stay";
    EXPECT_EQ(doc["wizard"]["lastRunMode"], "local");
    EXPECT_TRUE(doc["models"]["providers"].contains("deepseek"));
    EXPECT_EQ(doc["agents"]["defaults"]["model"]["primary"], "deepseek/deepseek-v4-pro");
    EXPECT_EQ(fs::status(config()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A second run keeps the token it read before the onboarding: it stays out of sight too.
    ASSERT_TRUE(installer::install_product().has_value());
    // auth still refers into doc, which was parsed after the first run, so this is that run's
    // token. It must survive the second run and appear in no log message, tool argument or
    // recorded call details.
    const std::string token = auth["token"];
    EXPECT_EQ(stored_token(config()), token);
    for (const auto& event : log.events()) EXPECT_EQ(event.message.find(token), std::string::npos);
    for (const auto& call : tools.calls()) {
        EXPECT_EQ(call.details.dump().find(token), std::string::npos) << call.action;
        for (const auto& arg : call.args) EXPECT_EQ(arg.find(token), std::string::npos);
    }
}

// The fake gateway records the auth mode it finds in the file. Finding "token" shows the rewrite
// happened before the gateway call.
TEST_F(InstallProduct, RewritesTheConfigurationBeforeTheGatewayRequest) {
    ASSERT_TRUE(installer::install_product().has_value());
    const auto gateway = tools.calls_of("stelvane.gateway");
    ASSERT_EQ(gateway.size(), 1u);
    EXPECT_EQ(gateway[0].details["auth_mode"], "token") << "the gateway found the rewritten file";
}

TEST_F(InstallProduct, KeepsTheGatewayTokenWhenTheOnboardingResetsTheAuthentication) {
    // The simulated onboarding writes "auth": {"mode": "none"} on every run.
    ASSERT_TRUE(installer::install_product().has_value());
    // The first run's token must survive a second onboarding that resets auth to none. So the step
    // reads the token before onboarding and writes it back afterwards.
    const std::string first = stored_token(config());
    ASSERT_EQ(first.size(), 64u);
    ASSERT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(stored_token(config()), first) << "clients paired after the first run keep working";
}

// When the onboarding itself writes a token, that token replaces the one saved from before.
TEST_F(InstallProduct, ATokenInTheOnboardingsFileWinsOverTheEarlierOne) {
    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"token","token":"earlier-token"}}})");
    tools.answer("stelvane.onboard", {},
                 {{"config", R"({"gateway":{"auth":{"mode":"token","token":"onboarding-token"}}})"}});
    ASSERT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(stored_token(config()), "onboarding-token");
}

// An npm.cmd inside node_dir takes precedence over the one found by program search.
TEST_F(InstallProduct, UsesThePrivateNpmWhenItIsThere) {
    test_support::install_tool_copy(node_dir() / "npm.cmd");
    ASSERT_TRUE(installer::install_product().has_value());
    const auto installs = tools.calls_of("npm.install");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].argv0, (node_dir() / "npm.cmd").string());
}

// With no npm among the fake tools the step fails before any call is recorded.
TEST(InstallProductWithoutNpm, FailsWithProgramNotFound) {
    TempHome home;
    FakeTools tools(home.scratch() / "tools", {"cmd", "powershell", "node", "stelvane.cmd"});
    EXPECT_EQ(installer::install_product(), installer::step_failure("npm 失败: program not found"));
    EXPECT_TRUE(tools.calls().empty());
}

// One npm failure case: the exit status the fake returns, its standard error, and the expected
// message after trimming. PrintTo makes gtest show the case's name.
struct NpmFailure {
    const char* name;
    int exit;
    const char* err;
    const char* text;
    friend void PrintTo(const NpmFailure& c, std::ostream* os) { *os << c.name; }
};

class InstallProductNpmFailure : public InstallProduct,
                                 public testing::WithParamInterface<NpmFailure> {};

// npm's standard output is ignored, and the message is standard error trimmed at both ends. Line
// breaks inside it are kept, and empty or blank error text gives an empty message. After the
// failure nothing else runs and no configuration is written.
TEST_P(InstallProductNpmFailure, FailsWithTheTrimmedErrorOutputAndRunsNothingElse) {
    tools.answer("npm.install", {GetParam().exit, "some output\n", GetParam().err});
    EXPECT_EQ(installer::install_product(), installer::step_failure(GetParam().text));
    EXPECT_EQ(actions(), (std::vector<std::string>{"npm.install"}));
    EXPECT_FALSE(fs::exists(config()));
}

// The last argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, InstallProductNpmFailure,
    testing::Values(NpmFailure{"word_in_blanks", 1, "  word\n", "word"},
                    NpmFailure{"lines", 2, "npm ERR! code E404\r\nnpm ERR! 404 Not Found\r\n",
                               "npm ERR! code E404\r\nnpm ERR! 404 Not Found"},
                    NpmFailure{"nothing", 1, "", ""},
                    NpmFailure{"white_space_only", 1, " \r\n\t\xe3\x80\x80", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With no shim after npm the step succeeds quietly: no onboarding, no gateway, no log event. An
// existing configuration is left byte for byte.
TEST_F(InstallProduct, SucceedsWithNothingElseWhenNpmLeavesNoShim) {
    test_support::write_text(config(), "{\"kept\": true}");
    tools.answer("npm.install", {}, {{"shim", false}});
    LogCapture log;

    EXPECT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(actions(), (std::vector<std::string>{"npm.install"}));
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(test_support::read_text(config()), "{\"kept\": true}");
}

// A nonzero onboarding exit is logged once as a warning and the step goes on. The configuration is
// still rewritten to token mode, the info message follows, and the gateway still runs.
TEST_F(InstallProduct, WarnsOnceAndGoesOnWhenTheOnboardingFails) {
    tools.answer("stelvane.onboard", {1, "", "config incomplete\n"});
    LogCapture log;

    EXPECT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"npm.install", "stelvane.onboard", "stelvane.gateway"}));
    const auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].level, logging::Level::warn);
    EXPECT_EQ(events[0].target, "stelvane_setup_lib::installer");
    EXPECT_EQ(events[0].message, "stelvane onboard 返回警告");
    EXPECT_EQ(events[1].level, logging::Level::info);
    EXPECT_EQ(json::parse(test_support::read_text(config()))["gateway"]["auth"]["mode"], "token");
}

// The shim's path exists but is a folder, so starting it fails with an OS error. A failed start,
// unlike a failing exit status, ends the step with an error, and nothing is logged.
TEST_F(InstallProduct, FailsWhenTheOnboardingCannotStart) {
    // An entry that exists but cannot be run: the shim's name taken by a folder.
    tools.answer("npm.install", {}, {{"shim", false}});
    fs::create_directories(shim());
    test_support::write_text(config(), "{}");
    LogCapture log;

    const auto result = installer::install_product();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("onboard 失败: ")) << result.error();
    EXPECT_TRUE(result.error().ends_with("(os error 13)")) << result.error();
    EXPECT_EQ(actions(), (std::vector<std::string>{"npm.install"}));
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(test_support::read_text(config()), "{}") << "no rewrite after a failed start";
}

class InstallProductGatewayOutcome : public InstallProduct,
                                     public testing::WithParamInterface<int> {};

// The gateway call's exit status never changes the step's success; the cases are 0, 1 and 255.
TEST_P(InstallProductGatewayOutcome, IsIgnored) {
    tools.answer("stelvane.gateway", {GetParam(), "", "schtasks failed\n"});
    EXPECT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(tools.calls_of("stelvane.gateway").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ExitStatus, InstallProductGatewayOutcome, testing::Values(0, 1, 255));

// When onboarding writes no configuration the rewrite is skipped without creating the product
// folder or the file, and the gateway still runs.
TEST_F(InstallProduct, GoesOnToTheGatewayWhenTheOnboardingWroteNoConfiguration) {
    tools.answer("stelvane.onboard", {}, {{"write_config", false}});
    EXPECT_TRUE(installer::install_product().has_value());
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_FALSE(fs::exists(home.path() / ".stelvane")) << "the rewrite creates nothing";
    EXPECT_EQ(tools.calls_of("stelvane.gateway").size(), 1u);
}

// A file that does not parse as JSON is left exactly as the onboarding wrote it. The step still
// succeeds and runs the gateway.
TEST_F(InstallProduct, LeavesAnUnparsableConfigurationByteForByte) {
    const std::string broken = "{\"gateway\": {\"auth\": {\"mode\": \"none\"}},";
    tools.answer("stelvane.onboard", {}, {{"config", broken}});
    EXPECT_TRUE(installer::install_product().has_value());
    EXPECT_EQ(test_support::read_text(config()), broken);
    EXPECT_EQ(tools.calls_of("stelvane.gateway").size(), 1u);
}

}  // namespace
