#pragma once
// The Node.js release the private runtime step downloads, made at test time: the zip archive
// (top folder with node.exe, npm.cmd, npx.cmd and a sub-folder) and its SHASUMS256.txt.

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

inline constexpr const char* NODE_ARCHIVE_URL =
    "https://nodejs.org/dist/v22.22.3/node-v22.22.3-win-x64.zip";
inline constexpr const char* NODE_CHECKSUMS_URL = "https://nodejs.org/dist/v22.22.3/SHASUMS256.txt";
inline constexpr const char* NODE_ARCHIVE_NAME = "node-v22.22.3-win-x64.zip";
inline constexpr const char* NODE_TOP_FOLDER = "node-v22.22.3-win-x64";

struct NodeFixtureOptions {
    bool top_folder = true;  // false: the files lie at the top of the archive
};

struct NodeFixture {
    fs::path archive;
    fs::path checksums;
    std::string archive_sha256;  // lower-case hex
};

// The programs in the archive are copies of the multi-call tool, so node.exe and npm.cmd answer
// like the simulated tools once unpacked. The sub-folder is node_modules/npm with a package.json.
NodeFixture make_node_fixture(const fs::path& dir, const NodeFixtureOptions& options = {});

// SHASUMS256.txt text: one "<hex>  <name>" line per entry, in the order given.
std::string checksum_lines(const std::vector<std::pair<std::string, std::string>>& entries);

std::string sha256_hex(const fs::path& file);

// The zip program found when the tests were built.
std::string zip_program();

// Runs a program with its arguments in `cwd`; returns its exit status (-1 when it cannot start).
int run_program(const std::vector<std::string>& argv, const fs::path& cwd);

}  // namespace test_support
