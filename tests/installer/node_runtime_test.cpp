// Step 1 against the simulated PowerShell: download, checksum, clearing, unpack, flatten.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/steps.hpp"
#include "step_env.hpp"
#include "support/node_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using installer_tests::StepEnv;
using test_support::NODE_ARCHIVE_NAME;
using test_support::NODE_ARCHIVE_URL;
using test_support::NODE_CHECKSUMS_URL;
using test_support::NODE_TOP_FOLDER;
using test_support::read_text;
using test_support::Reply;
using test_support::write_text;

// Names of a folder's direct entries as a set, so the directory iterator's order does not matter.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The private folder's content after a complete install: the runtime taken from the archive's top
// folder. The archive, the checksum list and the emptied top folder are gone.
const std::set<std::string> RUNTIME{"LICENSE", "node.exe", "node_modules", "npm.cmd", "npx.cmd"};

// Builds a test Node archive and checksum list in the home's scratch area and has the fake tools
// serve them at the download URLs. fixture is assigned in the constructor body because it needs
// env's scratch path, and env is constructed first.
class NodeRuntime : public testing::Test {
protected:
    explicit NodeRuntime(const std::string& home_name = "home") : env(test_support::FakeTools::all_tool_names(), home_name) {
        fixture = test_support::make_node_fixture(env.home.scratch());
        env.tools.serve(NODE_ARCHIVE_URL, fixture.archive);
        env.tools.serve(NODE_CHECKSUMS_URL, fixture.checksums);
    }

    fs::path dir() const { return env.private_dir(); }
    fs::path archive() const { return dir() / NODE_ARCHIVE_NAME; }

    // Rewrites the served checksum list as a single line giving this digest for the archive's
    // name, which makes the check pass or fail.
    void list_checksums(const std::string& digest_for_archive) const {
        write_text(fixture.checksums, test_support::checksum_lines({{NODE_ARCHIVE_NAME, digest_for_archive}}));
    }

    StepEnv env;
    test_support::NodeFixture fixture;
};

// A first install makes four calls in order: node's version, the archive download, the checksum
// list download, and the unpack. Each of the three PowerShell calls gets three arguments starting
// -NoProfile -Command, with stdin at end of file. Afterwards only the runtime remains.
TEST_F(NodeRuntime, FirstInstallDownloadsChecksUnpacksAndMovesUp) {
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    EXPECT_EQ(names_in(dir()), RUNTIME) << "top folder, archive and checksum list are gone";
    EXPECT_TRUE(fs::exists(dir() / "node_modules" / "npm" / "package.json"));

    const auto calls = env.tools.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].action, "node.version");
    EXPECT_EQ(calls[1].action, "powershell.download");
    EXPECT_EQ(calls[1].details["Uri"], NODE_ARCHIVE_URL);
    EXPECT_EQ(calls[1].details["OutFile"], archive().string());
    EXPECT_EQ(calls[2].action, "powershell.download");
    EXPECT_EQ(calls[2].details["Uri"], NODE_CHECKSUMS_URL);
    EXPECT_EQ(calls[2].details["OutFile"], (dir() / "SHASUMS256.txt").string());
    EXPECT_EQ(calls[3].action, "powershell.unpack");
    EXPECT_EQ(calls[3].details["Path"], archive().string());
    EXPECT_EQ(calls[3].details["DestinationPath"], dir().string());
    for (std::size_t i = 1; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i].args.size(), 3u);
        EXPECT_EQ(calls[i].args[0], "-NoProfile");
        EXPECT_EQ(calls[i].args[1], "-Command");
        EXPECT_TRUE(calls[i].stdin_at_eof);
    }
}

// On a second run plain files are deleted and node.exe comes from the archive again. The existing
// node_modules folder blocks its move, so the new copy stays in the top folder, which therefore
// remains. The archive is still downloaded again and deleted.
TEST_F(NodeRuntime, SecondInstallClearsPlainFilesAndKeepsAFolderThatCannotMove) {
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    write_text(dir() / "stelvane.cmd", "shim left by the package install");
    write_text(dir() / "node.exe", "old runtime");
    env.tools.clear_calls();

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    EXPECT_FALSE(fs::exists(dir() / "stelvane.cmd")) << "plain files of the earlier runtime go";
    EXPECT_NE(read_text(dir() / "node.exe"), "old runtime") << "node.exe comes from the archive again";
    EXPECT_EQ(names_in(dir() / NODE_TOP_FOLDER), std::set<std::string>{"node_modules"})
        << "the existing folder blocks the move, so the new copy stays in the top folder";
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(env.tools.calls_of("powershell.download").size(), 2u) << "the archive is downloaded again";
}

// A Node.js on PATH reports a usable version. folder_exists says whether the private folder
// already holds a runtime and a shim.
struct UsableNodeCase {
    std::string name;
    bool folder_exists;
};

void PrintTo(const UsableNodeCase& c, std::ostream* os) { *os << c.name; }

class NodeRuntimeUsableNode : public NodeRuntime, public testing::WithParamInterface<UsableNodeCase> {};

// Only node.exe, npm.cmd and npx.cmd are deleted; the shim and node_modules stay. A missing
// private folder is not created, and the version query is the only call.
TEST_P(NodeRuntimeUsableNode, OnlyRemovesTheThreeProgramFiles) {
    env.tools.answer("node.version", {0, "v22.16.0\n", ""});
    if (GetParam().folder_exists) {
        for (const char* name : {"node.exe", "npm.cmd", "npx.cmd", "stelvane.cmd"}) write_text(dir() / name, "x");
        fs::create_directories(dir() / "node_modules");
    }

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    EXPECT_EQ(env.actions(), std::vector<std::string>{"node.version"}) << "nothing is downloaded";
    if (GetParam().folder_exists) {
        EXPECT_EQ(names_in(dir()), (std::set<std::string>{"node_modules", "stelvane.cmd"}));
    } else {
        EXPECT_FALSE(fs::exists(dir())) << "the folder is not created";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeRuntimeUsableNode,
                         testing::Values(UsableNodeCase{"FolderWithRuntime", true},
                                         UsableNodeCase{"NoFolder", false}),
                         [](const auto& p) { return p.param.name; });

// private_first puts the private folder ahead of the tools folder on PATH. runtime_kept says
// whether its three program files must survive.
struct FoundNodeCase {
    std::string name;
    bool private_first;
    bool runtime_kept;
};

void PrintTo(const FoundNodeCase& c, std::ostream* os) { *os << c.name; }

class NodeRuntimeFoundNode : public NodeRuntime, public testing::WithParamInterface<FoundNodeCase> {};

// The Node.js found may be the private runtime itself, once its folder is on PATH.
TEST_P(NodeRuntimeFoundNode, KeepsThePrivateRuntimeWhenItIsTheOneFound) {
    // The copy of the fake node in the private folder answers the version query when that folder
    // comes first. The step then keeps that runtime. A node found elsewhere leads to deleting the
    // three files, as in the usable-node case.
    env.tools.answer("node.version", {0, "v22.22.3\n", ""});
    for (const char* name : {"node.exe", "npm.cmd", "npx.cmd"}) write_text(dir() / name, "x");
    test_support::install_tool_copy(dir() / "node");
    const std::string bin = env.tools.bin_dir().string();
    const std::string priv = dir().string();
    // PATH entries are joined with a colon, the separator on the host running these tests.
    test_support::ScopedEnv path("PATH", GetParam().private_first ? priv + ":" + bin : bin + ":" + priv);

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    const auto calls = env.tools.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, "node.version");
    const bool kept = fs::exists(dir() / "node.exe") && fs::exists(dir() / "npm.cmd") && fs::exists(dir() / "npx.cmd");
    EXPECT_EQ(kept, GetParam().runtime_kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeRuntimeFoundNode,
                         testing::Values(FoundNodeCase{"PrivateNodeFound", true, true},
                                         FoundNodeCase{"OtherNodeFound", false, false}),
                         [](const auto& p) { return p.param.name; });

// The listed digest differs from the archive's, so the step fails naming both digests. It deletes
// the archive and the list, never unpacks, and leaves the earlier node.exe because clearing has
// not started. With the right digest the next run downloads both files afresh.
TEST_F(NodeRuntime, ChecksumMismatchFailsRemovesTheArchiveAndKeepsTheEarlierRuntime) {
    list_checksums(std::string(64, '0'));
    write_text(dir() / "node.exe", "earlier runtime");

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "校验失败: node-v22.22.3-win-x64.zip 的 SHA-256 为 " + fixture.archive_sha256 +
                                  "，应为 " + std::string(64, '0'));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(dir() / "SHASUMS256.txt"));
    EXPECT_EQ(read_text(dir() / "node.exe"), "earlier runtime");
    EXPECT_TRUE(env.tools.calls_of("powershell.unpack").empty());

    list_checksums(fixture.archive_sha256);
    env.tools.clear_calls();
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    EXPECT_EQ(env.tools.calls_of("powershell.download").size(), 2u) << "the next attempt downloads afresh";
}

// The list names only another archive, so the lookup fails with a message naming the list and the
// archive sought. The downloaded archive is removed.
TEST_F(NodeRuntime, ArchiveMissingFromTheChecksumListFails) {
    write_text(fixture.checksums, test_support::checksum_lines({{"node-v22.22.3-win-x86.zip", fixture.archive_sha256}}));

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "校验失败: SHASUMS256.txt 中没有 node-v22.22.3-win-x64.zip");
    EXPECT_FALSE(fs::exists(archive()));
}

// serve_failure makes the list download exit with status 1 and this error text after leaving part
// of the file. The step reports the trimmed error, deletes the partial list and keeps the fully
// downloaded archive.
TEST_F(NodeRuntime, FailedChecksumDownloadKeepsTheArchiveAndLeavesNoPartialList) {
    env.tools.serve_failure(NODE_CHECKSUMS_URL, 1, "Invoke-WebRequest : 无法连接到远程服务器\r\n", fixture.checksums, 20);

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "下载失败: Invoke-WebRequest : 无法连接到远程服务器");
    EXPECT_FALSE(fs::exists(dir() / "SHASUMS256.txt"));
    EXPECT_TRUE(fs::exists(archive()));
}

// The same for the archive: the leading spaces and the trailing CRLF are trimmed, the partial
// archive is deleted and the private folder stays. A later run with a working download completes.
TEST_F(NodeRuntime, FailedDownloadRemovesThePartialArchive) {
    env.tools.serve_failure(NODE_ARCHIVE_URL, 1, "  Invoke-WebRequest : 操作已超时。\r\n", fixture.archive, 100);

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "下载失败: Invoke-WebRequest : 操作已超时。");
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(fs::is_directory(dir()));

    env.tools.serve(NODE_ARCHIVE_URL, fixture.archive);
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// An archive left by an earlier run is checked against a freshly downloaded list. When it matches
// it is unpacked without being downloaded again, so only the list download appears.
TEST_F(NodeRuntime, LeftArchiveIsUsedWithoutDownloadingIt) {
    fs::create_directories(dir());
    fs::copy_file(fixture.archive, archive());

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    const auto downloads = env.tools.calls_of("powershell.download");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].details["Uri"], NODE_CHECKSUMS_URL);
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// A left archive that fails the check is replaced within the same run. The list is downloaded
// first, then the archive, and the install completes.
TEST_F(NodeRuntime, DamagedLeftArchiveIsFetchedAgainInTheSameRun) {
    write_text(archive(), "PK\x03\x04 truncated");

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    const auto downloads = env.tools.calls_of("powershell.download");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].details["Uri"], NODE_CHECKSUMS_URL);
    EXPECT_EQ(downloads[1].details["Uri"], NODE_ARCHIVE_URL);
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// If the fresh archive also fails its check the step stops with the mismatch error after exactly
// one new download, and that archive is deleted too.
TEST_F(NodeRuntime, AFreshDownloadThatFailsItsCheckAfterADamagedLeftoverFailsTheStep) {
    write_text(archive(), "PK\x03\x04 truncated");
    list_checksums(std::string(64, 'a'));

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "校验失败: node-v22.22.3-win-x64.zip 的 SHA-256 为 " + fixture.archive_sha256 +
                                  "，应为 " + std::string(64, 'a'));
    EXPECT_EQ(env.tools.calls_of("powershell.download").size(), 2u) << "one fresh download, no more";
    EXPECT_FALSE(fs::exists(archive()));
}

// A folder at the archive's path is removed with its contents before the download. It neither
// blocks the download nor counts as a left archive.
TEST_F(NodeRuntime, AFolderAtTheArchivePathIsRemovedBeforeTheDownload) {
    write_text(archive() / "inner" / "file", "left by someone");

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});

    EXPECT_EQ(env.tools.calls_of("powershell.download").size(), 2u);
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// Clearing compares names exactly, so a file with the archive's name in other letter case is
// deleted like any other plain file.
TEST_F(NodeRuntime, ClearingKeepsOnlyTheArchiveUnderItsExactName) {
    write_text(dir() / "node.exe", "earlier runtime");
    write_text(dir() / "NODE-V22.22.3-WIN-X64.ZIP", "not the archive: letter case counts");
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    EXPECT_FALSE(fs::exists(dir() / "NODE-V22.22.3-WIN-X64.ZIP"));
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// An archive whose digest matches the list but that is not a zip passes the check and then fails
// to unpack on each run. The message has the unpack prefix and trimmed error text, and the archive
// is kept. Each run unpacks once.
TEST_F(NodeRuntime, DamagedArchiveThatMatchesItsListFailsTheUnpackOnEveryRun) {
    write_text(archive(), "not a zip archive at all");
    list_checksums(test_support::sha256_hex(archive()));

    for (int run = 0; run < 2; ++run) {
        env.tools.clear_calls();
        const auto result = installer::provide_node_runtime();
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().starts_with("解压失败: Expand-Archive : ")) << result.error();
        EXPECT_NE(result.error().find("不是有效的 zip 存档"), std::string::npos) << result.error();
        EXPECT_NE(result.error().back(), '\n') << "the child's error text is trimmed";
        EXPECT_TRUE(fs::exists(archive())) << "a failed unpack keeps the archive";
        EXPECT_EQ(env.tools.calls_of("powershell.unpack").size(), 1u);
    }
}

// The unpack message uses standard error only, trimmed of spaces, tabs, CRLF and the trailing
// ideographic space; standard output is ignored. The archive stays.
TEST_F(NodeRuntime, FailedUnpackGivesTheTrimmedErrorText) {
    env.tools.answer("powershell.unpack", {1, "ignored", " \t Expand-Archive : 磁盘空间不足。\r\n\u3000"});

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "解压失败: Expand-Archive : 磁盘空间不足。");
    EXPECT_TRUE(fs::exists(archive()));
}

// Rebuilds the fixture with the files at the archive's root instead of inside a top folder. The
// result must still be exactly the runtime.
TEST_F(NodeRuntime, ArchiveWithoutTopFolderUnpacksInPlace) {
    fixture = test_support::make_node_fixture(env.home.scratch(), {.top_folder = false});

    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    EXPECT_EQ(names_in(dir()), RUNTIME);
}

// Builds an archive holding only a README in the top folder, with a matching list. The step
// unpacks and moves up its content, fails because node.exe is absent, and still removes the
// archive; the README ends at the folder root.
TEST_F(NodeRuntime, ArchiveWithoutNodeExeFailsAfterRemovingTheArchive) {
    const fs::path staging = env.home.scratch() / "other";
    write_text(staging / NODE_TOP_FOLDER / "README.md", "no runtime here");
    fs::remove(fixture.archive);
    ASSERT_EQ(test_support::run_program({test_support::zip_program(), "-q", "-r", fixture.archive.string(), NODE_TOP_FOLDER}, staging), 0);
    list_checksums(test_support::sha256_hex(fixture.archive));

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "解压后未找到 node.exe");
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(fs::exists(dir() / "README.md"));
}

// A plain file at the private folder's path makes creating the folder fail after the version
// query. The message carries an OS error code.
TEST_F(NodeRuntime, FolderThatCannotBeCreatedFails) {
    write_text(dir(), "a file where the folder belongs");

    const auto result = installer::provide_node_runtime();

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("创建目录失败: ")) << result.error();
    EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
    EXPECT_EQ(env.actions(), std::vector<std::string>{"node.version"});
}

// Without PowerShell among the fake tools the first download cannot start, and no archive is left
// behind.
TEST(NodeRuntimeTools, NoPowerShellFailsTheDownload) {
    StepEnv env({"cmd", "node"});
    const auto result = installer::provide_node_runtime();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "下载失败: program not found");
    EXPECT_FALSE(fs::exists(env.private_dir() / NODE_ARCHIVE_NAME));
}

// The home name contains an apostrophe, a typographic right single quote, a dollar variable, a
// backtick and CJK text.
class NodeRuntimeOddHome : public NodeRuntime {
protected:
    NodeRuntimeOddHome() : NodeRuntime("O'Brien \u2019$env:X`n 用户") {}
};

// Besides the recorded OutFile, the exact command is checked. The apostrophe and the typographic
// quote in the path appear doubled inside the single-quoted literal. $ and the backtick stay as
// written, since single quotes do not expand them. Progress output is turned off first.
TEST_F(NodeRuntimeOddHome, BothCommandsGetTheExactPaths) {
    ASSERT_EQ(installer::provide_node_runtime(), installer::StepResult{});
    EXPECT_EQ(names_in(dir()), RUNTIME);

    const auto downloads = env.tools.calls_of("powershell.download");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].details["OutFile"], archive().string());
    EXPECT_EQ(downloads[0].args[2],
              "$ProgressPreference = 'SilentlyContinue'; Invoke-WebRequest -Uri '" + std::string(NODE_ARCHIVE_URL) +
                  "' -OutFile '" + (env.home.path().parent_path() / "O''Brien \u2019\u2019$env:X`n 用户").string() +
                  "/.stelvane-node/node-v22.22.3-win-x64.zip' -UseBasicParsing");
    const auto unpacks = env.tools.calls_of("powershell.unpack");
    ASSERT_EQ(unpacks.size(), 1u);
    EXPECT_EQ(unpacks[0].details["Path"], archive().string());
    EXPECT_EQ(unpacks[0].details["DestinationPath"], dir().string());
}

}  // namespace
