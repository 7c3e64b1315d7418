/*
 * Builds a zip archive and a checksum file at test time. make_node_fixture lays the files out in a
 * staging folder, runs the zip program there through run_program, hashes the result with
 * sha256_hex, and writes the checksum file with checksum_lines. The staging folder is removed both
 * before and after.
 */
#include "support/node_fixture.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

// posix_spawn is given the current environment, so the child sees any changes made through
// ScopedEnv.
extern char** environ;

namespace test_support {

std::string zip_program() { return STELVANE_ZIP_PROGRAM; }

// The program path is argv[0] as given, with no PATH lookup. The result is -1 when spawning or
// waiting fails and also when the child ends by a signal.
int run_program(const std::vector<std::string>& argv, const fs::path& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The strings are copied because posix_spawn takes non-const char pointers.
    std::vector<std::string> items = argv;
    std::vector<char*> raw;
    for (auto& item : items) raw.push_back(item.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sha256_hex(const fs::path& file) {
    // The whole file is read into memory.
    std::string bytes = read_text(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        char two[3];
        // Each digest byte becomes two lower-case hex digits, so SHA-256 gives 64 characters.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string checksum_lines(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    // Two spaces separate digest and name, the layout sha256sum writes.
    for (const auto& [name, hex] : entries) text += hex + "  " + name + "\n";
    return text;
}

NodeFixture make_node_fixture(const fs::path& dir, const NodeFixtureOptions& options) {
    fs::path staging = dir / "node-fixture-staging";
    // Clearing first keeps files left from an earlier call in the same dir out of the archive.
    fs::remove_all(staging);
    fs::path top = options.top_folder ? staging / NODE_TOP_FOLDER : staging;
    fs::create_directories(top);
    for (const char* name : {"node.exe", "npm.cmd", "npx.cmd"}) install_tool_copy(top / name);
    write_text(top / "node_modules" / "npm" / "package.json", "{\"name\":\"npm\",\"version\":\"10.9.4\"}\n");
    write_text(top / "LICENSE", "fixture licence text\n");

    NodeFixture fixture;
    fixture.archive = dir / NODE_ARCHIVE_NAME;
    // zip -r adds to an existing archive, so an old one would carry over its entries.
    fs::remove(fixture.archive);
    // -X and a fixed order keep the archive the same for the same content.
    std::vector<std::string> argv = {zip_program(), "-q", "-r", "-X", fixture.archive.string()};
    if (options.top_folder) {
        argv.push_back(NODE_TOP_FOLDER);
    } else {
        argv.insert(argv.end(), {"node.exe", "npm.cmd", "npx.cmd", "node_modules", "LICENSE"});
    }
    // EXPECT rather than ASSERT, so a failed zip still returns a fixture, and hashing it then
    // reports the missing archive.
    EXPECT_EQ(run_program(argv, staging), 0) << "zip failed";
    fs::remove_all(staging);

    fixture.archive_sha256 = sha256_hex(fixture.archive);
    fixture.checksums = dir / "SHASUMS256.txt";
    // The real digest sits third among placeholder digests, so a reader must pick the line by file
    // name.
    write_text(fixture.checksums,
               checksum_lines({{"node-v22.22.3-headers.tar.gz", std::string(64, 'a')},
                               {"node-v22.22.3-win-arm64.zip", std::string(64, 'b')},
                               {NODE_ARCHIVE_NAME, fixture.archive_sha256},
                               {"node-v22.22.3-win-x86.zip", std::string(64, 'c')}}));
    return fixture;
}

}  // namespace test_support
