#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/platform.hpp"
#include "test_env.hpp"

namespace {

TEST(Files, WriteCreatesTruncatesAndKeepsTheBytes) {
    test_support::TempDir dir;
    const auto file = dir.path() / "f";
    const std::string first = "a longer first content", second("x\0y", 3);
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(first))));
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(second))));
    EXPECT_EQ(platform::read_file(file).value(), second);
}

TEST(Files, OwnerOnlyFilesAreReadableByTheOwnerAlone) {
    test_support::TempDir dir;
    const auto file = dir.path() / "secret";
    const std::string old = "old";
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(old))));
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(old)), platform::FileAccess::owner_only));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Files, FailuresCarryTheOsErrorText) {
    test_support::TempDir dir;
    const auto missing = dir.path() / "no" / "file";
    EXPECT_EQ(platform::read_file(missing).error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(platform::write_file(dir.path(), {}).error().message, "Is a directory (os error 21)");
}

TEST(Files, EntryExistsForFilesFoldersAndFollowedLinksOnly) {
    test_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_TRUE(platform::entry_exists(dir.path() / "folder"));
    EXPECT_FALSE(platform::entry_exists(dir.path() / "dangling"));
    EXPECT_FALSE(platform::entry_exists(dir.path() / "absent"));
}

TEST(Crypto, Sha256OfKnownInputs) {
    const std::string abc = "abc";
    const auto digest = platform::sha256(std::as_bytes(std::span(abc)));
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    test_support::TempDir dir;
    ASSERT_TRUE(platform::write_file(dir.path() / "abc", std::as_bytes(std::span(abc))));
    EXPECT_EQ(platform::sha256_file(dir.path() / "abc").value(), digest);
}

TEST(Folders, HomeDesktopAndDataFollowTheEnvironment) {
    test_support::TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(platform::profile_dir(), home.path());
    EXPECT_EQ(platform::desktop_dir(), home.path() / "Desktop");
    EXPECT_EQ(platform::local_data_dir(), home.path() / ".local" / "share");
    std::filesystem::create_directories(home.path() / ".config");
    const std::string dirs = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
    ASSERT_TRUE(platform::write_file(home.path() / ".config" / "user-dirs.dirs", std::as_bytes(std::span(dirs))));
    EXPECT_EQ(platform::desktop_dir(), home.path() / "桌面");
    const std::string none = "XDG_DESKTOP_DIR=\"\"\n";
    ASSERT_TRUE(platform::write_file(home.path() / ".config" / "user-dirs.dirs", std::as_bytes(std::span(none))));
    EXPECT_EQ(platform::desktop_dir(), std::nullopt);
}

TEST(Threads, RunsTheBodyWithTheRequestedStack) {
    // 12 MiB of locals overflow the default 8 MiB stack; only the requested 16 MiB holds them.
    bool ran = false;
    const auto result = platform::run_on_thread_and_wait(16u << 20, "stack test", [&] {
        volatile char big[12u << 20];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(ran);
}

TEST(Texts, ChildOutputDecodesInvalidSequencesAsReplacement) {
    EXPECT_EQ(platform::decode_child_output("ok \xe4\xb8\xad \xff\xfe end"), "ok 中 \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(platform::decode_child_output("\xe4\xb8"), "\xEF\xBF\xBD");
}

}  // namespace
