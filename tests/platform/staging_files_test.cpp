// What a write cut short between its staging write and its rename leaves beside the target does not
// pile up: the next write of that target removes it, and nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "test_env.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

std::span<const std::byte> bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// ".<target>.<32 lower-case hex digits>.new", checked here without the layer's own matcher.
bool looks_staged(const std::string& name, const std::string& target) {
    const std::string head = "." + target + ".";
    if (name.size() != head.size() + 32 + 4 || !name.starts_with(head) || !name.ends_with(".new")) return false;
    return name.substr(head.size(), 32).find_first_not_of("0123456789abcdef") == std::string::npos;
}

const std::string HEX = "0123456789abcdef0123456789abcdef";

TEST(StagingFiles, TheNextWriteRemovesTheTargetsLeftoversAndKeepsEveryLookAlike) {
    test_support::TempDir dir;
    const fs::path target = dir.path() / "stelvane.json";
    test_support::write_text(target, "old");
    const std::string leftovers[] = {".stelvane.json." + HEX + ".new", ".stelvane.json." + std::string(32, 'f') + ".new"};
    const std::string look_alikes[] = {
        ".stelvane.jso." + HEX + ".new",                  // another target
        ".stelvane.json.bak." + HEX + ".new",             // another target
        ".icon.ico." + HEX + ".new",                      // another target
        "stelvane.json." + HEX + ".new",                  // no leading dot
        "..stelvane.json." + HEX + ".new",                // two
        ".stelvane.json." + HEX.substr(0, 16) + ".new",   // 64 bits
        ".stelvane.json." + HEX.substr(1) + ".new",       // one digit short
        ".stelvane.json." + HEX + "0.new",                // one digit over
        ".stelvane.json." + std::string(31, 'a') + "A.new",  // not lower-case
        ".stelvane.json." + std::string(31, 'a') + "g.new",  // not hex
        ".stelvane.json." + HEX + ".tmp",                 // another suffix
        ".stelvane.json." + HEX + ".new.bak",             // more after it
        ".stelvane.json." + HEX + ".NEW",
        ".stelvane.json.." + HEX + ".new",
    };
    for (const std::string& name : leftovers) test_support::write_text(dir.path() / name, "a stale copy");
    for (const std::string& name : look_alikes) test_support::write_text(dir.path() / name, "the user's own");
    // Entries of the staging form that no write makes: a folder with a file in it, and a link.
    const std::string folder = ".stelvane.json." + std::string(32, '0') + ".new";
    const std::string link = ".stelvane.json." + std::string(32, '1') + ".new";
    test_support::write_text(dir.path() / folder / "inside", "kept");
    test_support::write_text(dir.path() / "linked", "kept");
    fs::create_symlink("linked", dir.path() / link);

    ASSERT_TRUE(platform::write_file(target, bytes("new")));

    std::set<std::string> expected(std::begin(look_alikes), std::end(look_alikes));
    expected.insert({"stelvane.json", folder, link, "linked"});
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_EQ(test_support::read_text(target), "new");
    for (const std::string& name : look_alikes) EXPECT_EQ(test_support::read_text(dir.path() / name), "the user's own") << name;
    EXPECT_EQ(test_support::read_text(dir.path() / folder / "inside"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir.path() / link));
    EXPECT_EQ(test_support::read_text(dir.path() / "linked"), "kept");
}

TEST(StagingFiles, AWriteKilledBeforeItsRenameLeavesAStagingFileThatTheNextWriteRemoves) {
    test_support::TempDir dir;
    const fs::path target = dir.path() / "f";
    test_support::write_text(target, "old");
    const std::string content(256 * 1024, 'n');
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The system itself ends the writer halfway through its staging write, as a kill would.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)platform::write_file(target, bytes(content));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::set<std::string> names = names_in(dir.path());
    ASSERT_EQ(names.size(), 2u);
    names.erase("f");
    EXPECT_TRUE(looks_staged(*names.begin(), "f")) << *names.begin();
    EXPECT_EQ(fs::file_size(dir.path() / *names.begin()), 4096u);
    EXPECT_EQ(test_support::read_text(target), "old");

    ASSERT_TRUE(platform::write_file(target, bytes(content)));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"f"});
    EXPECT_EQ(test_support::read_text(target), content);
}

// A leftover the writing user may not remove (another user's, in a folder that keeps each user's
// files to that user) stays, and the write succeeds all the same: the old copy changes nothing
// about the new content, and failing the step over it would leave the user with no remedy.
TEST(StagingFiles, ALeftoverThatCannotBeRemovedStaysAndTheWriteSucceeds) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant a file that another user cannot remove";
    test_support::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path target = shared / "f";
    const std::string others = ".f." + HEX + ".new", own = ".f." + std::string(32, 'e') + ".new";
    test_support::write_text(shared / others, "root's stale copy");
    test_support::write_text(shared / own, "nobody's stale copy");
    ASSERT_EQ(::chown((shared / own).c_str(), NOBODY, NOBODY), 0);

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
        if (::unlink((shared / others).c_str()) == 0) ::_exit(3);  // the fixture would prove nothing
        ::_exit(platform::write_file(target, bytes("new")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(shared), (std::set<std::string>{"f", others}));
    EXPECT_EQ(test_support::read_text(target), "new");
    EXPECT_EQ(test_support::read_text(shared / others), "root's stale copy");
}

}  // namespace
