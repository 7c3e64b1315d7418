// Steps 2 and 3: the process and user-level PATH, and npm's registry mirror.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/steps.hpp"
#include "platform/platform.hpp"
#include "step_env.hpp"

namespace {

namespace fs = std::filesystem;
using installer_tests::StepEnv;
using test_support::Reply;
using test_support::ScopedEnv;

class SearchPath : public testing::Test {
protected:
    std::string folder() const { return env.private_dir().string(); }
    std::string bin() const { return env.tools.bin_dir().string(); }
    fs::path user_path_file() const { return env.home.path() / ".config" / "environment.d" / "90-user-path.conf"; }
    // Calls value() on the read result, so a failed read throws and fails the test.
    std::optional<std::string> user_path() const { return platform::read_user_path().value(); }

    StepEnv env;
};

struct ProcessPathCase {
    std::string name;
    bool node_usable;
    bool private_first;
};

void PrintTo(const ProcessPathCase& c, std::ostream* os) { *os << c.name; }

class SearchPathOrder : public SearchPath, public testing::WithParamInterface<ProcessPathCase> {};

// The node version answer decides the order. v22.16.0 counts as usable and v22.15.9 does not, so
// the private folder goes ahead of bin only in the second case. The stored user-level PATH
// receives the folder in both cases.
TEST_P(SearchPathOrder, PutsTheFolderAheadOnlyWithoutAUsableNode) {
    env.tools.answer("node.version", {0, GetParam().node_usable ? "v22.16.0\n" : "v22.15.9\n", ""});

    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});

    EXPECT_EQ(platform::process_path(), GetParam().private_first ? folder() + ":" + bin() : bin() + ":" + folder());
    EXPECT_EQ(user_path(), folder());
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchPathOrder,
                         testing::Values(ProcessPathCase{"NoUsableNode", false, true},
                                         ProcessPathCase{"UsableNode", true, false}),
                         [](const auto& p) { return p.param.name; });

// npm, run by the next step, sees a PATH with the folder first. This shows the step changed the
// process environment before any child starts.
TEST_F(SearchPath, ChildrenStartedAfterwardsInheritTheNewPath) {
    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});
    ASSERT_EQ(installer::set_npm_mirror(), installer::StepResult{});
    const auto npm = env.tools.calls_of("npm.config");
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0].path_env, folder() + ":" + bin());
}

// With PATH unset, the result is the folder followed by a colon and nothing else.
TEST_F(SearchPath, WithoutAnyPathTheFolderComesFirstBeforeAnEmptyRest) {
    ScopedEnv no_path("PATH", std::nullopt);
    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});
    EXPECT_EQ(platform::process_path(), folder() + ":");
}

struct ContainedCase {
    std::string name;
    std::string path_after_bin;  // `{}` stands for the folder text
    bool contained;
};

void PrintTo(const ContainedCase& c, std::ostream* os) { *os << c.name; }

class SearchPathContainment : public SearchPath, public testing::WithParamInterface<ContainedCase> {};

// The containment test is a plain, case-sensitive substring search over the whole PATH text.
TEST_P(SearchPathContainment, ContainedMeansNothingChanges) {
    // `{}` becomes the folder and `{UPPER}` the folder in upper case, so cases can be written
    // before the temporary folder's name is known.
    std::string tail = GetParam().path_after_bin;
    if (auto at = tail.find("{}"); at != std::string::npos) tail.replace(at, 2, folder());
    if (auto at = tail.find("{UPPER}"); at != std::string::npos) {
        std::string upper = folder();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        tail.replace(at, 7, upper);
    }
    // PATH starts with bin and then the case's tail. A stored user-level PATH of /opt/tools is
    // written first so the test can tell whether that file is rewritten.
    const std::string before = bin() + ":" + tail;
    ScopedEnv path("PATH", before);
    ASSERT_TRUE(platform::write_user_path("/opt/tools").has_value());
    const std::string stored_before = test_support::read_text(user_path_file());

    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});

    // When the folder text is already present, nothing changes and not a single tool runs.
    // Otherwise the folder goes to the front of the process PATH and is appended after a colon to
    // the stored one.
    if (GetParam().contained) {
        EXPECT_EQ(platform::process_path(), before);
        EXPECT_EQ(test_support::read_text(user_path_file()), stored_before);
        EXPECT_TRUE(env.tools.calls().empty()) << "not even node is asked";
    } else {
        EXPECT_EQ(platform::process_path(), folder() + ":" + before);
        EXPECT_EQ(user_path(), "/opt/tools:" + folder());
    }
}

// "/x{}y" holds the folder text only in the middle of another entry yet still counts as contained,
// and "{}-old" counts by its prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPathContainment,
    testing::Values(ContainedCase{"ExactEntry", "{}", true},
                    ContainedCase{"SubfolderEntry", "{}/bin", true},
                    ContainedCase{"LongerNameSamePrefix", "{}-old", true},
                    ContainedCase{"InsideAnotherEntry", "/x{}y:/usr/bin", true},
                    ContainedCase{"OtherLetterCase", "{UPPER}", false},
                    ContainedCase{"Absent", "/usr/bin", false}),
    [](const auto& p) { return p.param.name; });

// After the first run the folder is in PATH, so the second run finds it and neither rewrites the
// stored file nor calls any tool.
TEST_F(SearchPath, RunTwiceInOneProcessChangesNothingTheSecondTime) {
    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});
    const std::string after_first = platform::process_path();
    const std::string stored = test_support::read_text(user_path_file());
    env.tools.clear_calls();

    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});

    EXPECT_EQ(platform::process_path(), after_first);
    EXPECT_EQ(test_support::read_text(user_path_file()), stored);
    EXPECT_TRUE(env.tools.calls().empty());
}

struct UserPathCase {
    std::string name;
    std::optional<std::string> stored;  // `{}` stands for the folder text
    std::string expected;
};

void PrintTo(const UserPathCase& c, std::ostream* os) { *os << c.name; }

class SearchPathUserLevel : public SearchPath, public testing::WithParamInterface<UserPathCase> {};

// Other lines such as LANG are kept, and PATH is written as ${PATH}: followed by the stored
// entries. The folder is appended after a colon unless its text already occurs, and references
// such as ${HOME} or %USERPROFILE% stay unexpanded.
TEST_P(SearchPathUserLevel, AppendsTheFolderAndKeepsTheStoredEntries) {
    const auto fill = [&](std::string text) {
        if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, folder());
        return text;
    };
    const std::string other_lines = "LANG=zh_CN.UTF-8\n";
    // The file is written only when the case stores something; for NoneYet it stays absent and the
    // step must create it.
    if (GetParam().stored) {
        test_support::write_text(user_path_file(), other_lines + "PATH=${PATH}:" + fill(*GetParam().stored) + "\n");
    }

    ASSERT_EQ(installer::put_runtime_on_path(), installer::StepResult{});

    const std::string expected_file = (GetParam().stored ? other_lines : "") + "PATH=${PATH}:" + fill(GetParam().expected) + "\n";
    EXPECT_EQ(test_support::read_text(user_path_file()), expected_file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPathUserLevel,
    testing::Values(UserPathCase{"NoneYet", std::nullopt, "{}"},
                    UserPathCase{"Empty", "", "{}"},
                    UserPathCase{"ReferencesStayUnexpanded", "${HOME}/bin:$XDG_DATA_HOME/x:%USERPROFILE%\\go",
                                 "${HOME}/bin:$XDG_DATA_HOME/x:%USERPROFILE%\\go:{}"},
                    UserPathCase{"AlreadyThere", "/a:{}:/b", "/a:{}:/b"},
                    UserPathCase{"AlreadyInsideALongerEntry", "{}/bin", "{}/bin"}),
    [](const auto& p) { return p.param.name; });

// ---- Step 3 --------------------------------------------------------------------------------

const std::vector<std::string> MIRROR_ARGS{"config", "set", "registry", "https://registry.npmmirror.com"};

// A tool copy placed at npm.cmd in the private folder is run by its full path, with the four
// mirror arguments and stdin already at end of file. The resulting .npmrc holds exactly the
// registry line.
TEST_F(SearchPath, MirrorUsesThePrivateNpmByItsFullPath) {
    test_support::install_tool_copy(env.private_dir() / "npm.cmd");

    ASSERT_EQ(installer::set_npm_mirror(), installer::StepResult{});

    const auto calls = env.tools.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv0, (env.private_dir() / "npm.cmd").string());
    EXPECT_EQ(calls[0].args, MIRROR_ARGS);
    EXPECT_TRUE(calls[0].stdin_at_eof);
    EXPECT_EQ(test_support::read_text(env.home.path() / ".npmrc"), "registry=https://registry.npmmirror.com\n");
}

// Without npm in the private folder, the bare program name npm.cmd is run and found through PATH.
TEST_F(SearchPath, MirrorFallsBackToTheNpmOnThePath) {
    ASSERT_EQ(installer::set_npm_mirror(), installer::StepResult{});
    const auto calls = env.tools.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "npm.cmd");
    EXPECT_NE(calls[0].argv0, (env.private_dir() / "npm.cmd").string());
    EXPECT_EQ(calls[0].args, MIRROR_ARGS);
}

// Only cmd, node and powershell are available, so no npm is found. The message is the step's
// prefix followed by the launch error text.
TEST(SetNpmMirror, NoNpmAnywhereFailsWithProgramNotFound) {
    StepEnv env({"cmd", "node", "powershell"});
    const auto result = installer::set_npm_mirror();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "npm 失败: program not found");
}

struct NpmFailureCase {
    std::string name;
    Reply reply;
    std::optional<std::string> failure;
};

void PrintTo(const NpmFailureCase& c, std::ostream* os) { *os << c.name; }

class SetNpmMirrorOutcome : public testing::TestWithParam<NpmFailureCase> {};

// A zero exit status means success whatever stderr says. A non-zero status fails with stderr
// trimmed of surrounding white space, so stderr made only of white space gives an empty message.
// stdout is never used.
TEST_P(SetNpmMirrorOutcome, ExitStatusDecidesAndTheTrimmedErrorIsTheText) {
    StepEnv env;
    env.tools.answer("npm.config", GetParam().reply);
    const auto result = installer::set_npm_mirror();
    if (GetParam().failure) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *GetParam().failure);
    } else {
        EXPECT_TRUE(result.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetNpmMirrorOutcome,
    testing::Values(NpmFailureCase{"Success", {0, "ignored", "npm WARN something"}, std::nullopt},
                    NpmFailureCase{"ErrorTextTrimmed", {1, "out", "  word\n"}, "word"},
                    NpmFailureCase{"NoErrorText", {1, "out", ""}, ""},
                    NpmFailureCase{"OnlyWhiteSpace", {2, "", " \r\n\t"}, ""}),
    [](const auto& p) { return p.param.name; });

}  // namespace
