/*
 * Unit tests for the installer helpers: version parsing, text trimming, the Node version check,
 * HOME-based paths, out-of-range step indexes and failure texts. Each test points HOME or PATH at
 * a temporary folder through a scoped environment object, so the function under test sees only
 * what the test has put there.
 */
#include <gtest/gtest.h>

#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "test_env.hpp"

namespace {

using namespace installer;

// Each dot-separated piece is kept only if the whole piece parses as an unsigned 32-bit decimal
// with an optional leading plus. So "+7.-3" keeps only 7, "4294967296" overflows and is dropped,
// "0-rc" and "V22" are dropped, and empty pieces vanish.
TEST(ParseVersionNumbers, KeepsOnlyUnsigned32BitPieces) {
    struct Case {
        std::string_view text;
        std::vector<std::uint32_t> numbers;
    };
    const Case cases[] = {
        {"22.16.0", {22, 16, 0}},  {"1..2", {1, 2}},         {"+7.-3", {7}},
        {"4294967295.4294967296", {4294967295u}}, {"", {}}, {"22.16.0-rc", {22, 16}},
        {"V22.16.0", {16, 0}},     {"+.22. 1.3", {22, 3}},   {"007.+08", {7, 8}},
        {"99999999999999999999.1", {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_numbers(c.text), c.numbers) << c.text;
}

TEST(TrimmedText, RemovesUnicodeWhiteSpaceAndReplacesInvalidBytes) {
    EXPECT_EQ(trimmed_text("  word\n"), "word");
    // Runs of the listed multi-byte white-space sequences are removed from both ends, but the
    // blank between the inner words stays.
    EXPECT_EQ(trimmed_text("\t\v\f\r \xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8"
                           "inner space\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80"),
              "inner space");
    // A sequence outside the trimmed set survives at either end.
    EXPECT_EQ(trimmed_text("\xe2\x80\x8bzero-width stays\xe2\x80\x8b"), "\xe2\x80\x8bzero-width stays\xe2\x80\x8b");
    // Each invalid byte becomes the three-byte sequence shown, and the outer blanks are still
    // trimmed.
    EXPECT_EQ(trimmed_text(" \xff bad \xfe "), "\xEF\xBF\xBD bad \xEF\xBF\xBD");
    EXPECT_EQ(trimmed_text(" \n\t "), "");
}

// PATH holds only the temporary bin folder, so the copied probe is the only node that can be
// found. Each case sets what it prints and its exit status.
struct NodeOnPath : ::testing::Test {
    test_support::TempDir bin;
    ScopedEnv path{"PATH", bin.path().string()};
    void SetUp() override { copy_program(PROBE_CHILD, bin.path() / "node"); }
};

TEST_F(NodeOnPath, NodeVersionOkByWhatNodePrints) {
    struct Case {
        const char* output;
        const char* status;
        bool ok;
    };
    // Lower-case v is stripped and the exit status is ignored. The check passes when the first two
    // numbers reach 22.16, so "v22" fails and "V22.16.0" parses to 16, 0.
    const Case cases[] = {
        {"v22.16.0\n", "0", true},  {"v22.15.9", "0", false}, {"v23.0.0", "0", true},
        {"v22.16", "0", true},      {"v22", "0", false},      {"", "0", false},
        {"22.x", "0", false},       {"v22.16.0-rc", "0", true}, {"V22.16.0", "0", false},
        {"v24.1.0", "1", true},     {"  v22.22.3\r\n", "0", true}, {"v21.99.0", "0", false},
        // Every lower-case "v" goes, wherever it stands.
        {"22.v16.0", "0", true},    {"2v2.1v6", "0", true},      {"v22.15v.9", "0", false},
    };
    for (const auto& c : cases) {
        ScopedEnv out("PROBE_NODE_OUTPUT", c.output);
        ScopedEnv status("PROBE_NODE_STATUS", c.status);
        EXPECT_EQ(node_version_ok(), c.ok) << '"' << c.output << "\" status " << c.status;
    }
}

TEST(NodeVersionOk, FalseWhenNoNodeIsFound) {
    test_support::TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(node_version_ok());
}

TEST(NpmCommandPath, PrivateEntryWhenPresentElseTheBareName) {
    test_support::TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    EXPECT_EQ(npm_command_path(), Path("npm.cmd"));
    // A directory is enough, so only existence is tested.
    std::filesystem::create_directories(home.path() / ".stelvane-node" / "npm.cmd");  // a folder counts
    EXPECT_EQ(npm_command_path(), home.path() / ".stelvane-node" / "npm.cmd");
}

TEST(Paths, AreJoinedOntoTheHomeFolder) {
    test_support::TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    EXPECT_EQ(private_node_dir(), home.path() / ".stelvane-node");
    EXPECT_EQ(product_dir(), home.path() / ".stelvane");
    EXPECT_EQ(Path() / PRIVATE_NODE_DIR / NPM_CMD_FILE, Path(".stelvane-node/npm.cmd"));
}

TEST(RunStep, IndexesAboveSixSucceedAndDoNothing) {
    test_support::TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    // Indexes 7 to 255 succeed and write nothing into HOME.
    for (int index : {7, 8, 100, 255}) EXPECT_TRUE(run_step(static_cast<std::uint8_t>(index)));
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(FailureTexts, PrefixAndDetail) {
    EXPECT_EQ(fail_with("npm 失败: ", platform::Error{"program not found"}).error(), "npm 失败: program not found");
}

}  // namespace
