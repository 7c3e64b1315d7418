/*
 * These tests cover file writes (create, truncate, owner-only mode, writes through symlinks,
 * keeping the mode, and failure with the old content intact), OS error texts, entry_exists,
 * SHA-256 of bytes and files, the home, desktop and data folders derived from the environment, a
 * thread with a chosen stack size, and decoding of child output. Each test uses its own TempDir,
 * and each write hands its bytes through std::as_bytes over a string.
 */
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "platform/platform.hpp"
#include "support/file_size_limit.hpp"
#include "test_env.hpp"

namespace {

TEST(Files, WriteCreatesTruncatesAndKeepsTheBytes) {
    test_support::TempDir dir;
    const auto file = dir.path() / "f";
    // second holds three bytes with a NUL in the middle and is shorter than first, so an
    // untruncated tail or a write cut at the NUL would make the compare fail.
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
    // The file already exists with the default mode, so owner_only must also tighten the mode of a
    // file it replaces.
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(old)), platform::FileAccess::owner_only));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, which must be read and write for the owner
    // and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The names go into a set so that comparisons ignore the order in which the directory lists them.
std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(Files, AWriteThroughALinkReplacesItsTargetAndTheLinkStays) {
    test_support::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "real");
    const std::string old = "old", text = "new content";
    ASSERT_TRUE(platform::write_file(dir.path() / "real" / "target", std::as_bytes(std::span(old))));
    // A relative link to a relative link: each counts from its own folder.
    fs::create_symlink("real/target", dir.path() / "inner");
    fs::create_directories(dir.path() / "profile");
    // From profile, "../inner" leads to dir/inner, which in turn leads to "real/target" relative
    // to dir, so the write must land on dir/real/target.
    fs::create_symlink("../inner", dir.path() / "profile" / "config");

    ASSERT_TRUE(platform::write_file(dir.path() / "profile" / "config", std::as_bytes(std::span(text))));

    EXPECT_TRUE(fs::is_symlink(dir.path() / "profile" / "config"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "inner"));
    EXPECT_EQ(platform::read_file(dir.path() / "real" / "target").value(), text);
    // Only the target remains in real, so whatever file the write made there replaced the target
    // by its own name.
    EXPECT_EQ(names_in(dir.path() / "real"), std::set<std::string>{"target"}) << "the new file was made beside the target";
    EXPECT_EQ(names_in(dir.path() / "profile"), std::set<std::string>{"config"});

    // The link points at a name that does not exist yet, so the write must create that file in dir
    // and leave the link in place.
    fs::create_symlink("made-by-the-write", dir.path() / "dangling");
    ASSERT_TRUE(platform::write_file(dir.path() / "dangling", std::as_bytes(std::span(text))));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
    EXPECT_EQ(platform::read_file(dir.path() / "made-by-the-write").value(), text);
}

TEST(Files, AReplacementKeepsTheModeOfTheFileItReplaces) {
    test_support::TempDir dir;
    const auto file = dir.path() / "program";
    const std::string text = "#!/bin/sh\n";
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(text))));
    // 0751 includes execute bits that a default new file would lack, so keeping them shows that
    // the replacement copied the old mode.
    ASSERT_EQ(::chmod(file.c_str(), 0751), 0);
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(text))));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
}

TEST(Files, AFailedWriteKeepsTheOldContentAndLeavesNothingBehind) {
    test_support::TempDir dir;
    const auto file = dir.path() / "f";
    // longer is 4096 bytes, well past the 1024-byte limit set below, so the write fails after it
    // has started.
    const std::string old = "old content", longer(4096, 'n');
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(old))));
    // Entries whose names a new file might take: none of them is written into or removed.
    const std::string mine = "the user's own";
    for (const char* name : {".f.new", ".f.tmp", "f.new", "f.tmp"}) {
        ASSERT_TRUE(platform::write_file(dir.path() / name, std::as_bytes(std::span(mine))));
    }
    {
        test_support::FileSizeLimit full_disk(1024);
        const auto written = platform::write_file(file, std::as_bytes(std::span(longer)));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, "File too large (os error 27)");
    }
    EXPECT_EQ(platform::read_file(file).value(), old);
    // Only the original five names remain, so the failed write left nothing new behind.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"f", ".f.new", ".f.tmp", "f.new", "f.tmp"}));
    for (const char* name : {".f.new", ".f.tmp", "f.new", "f.tmp"}) {
        EXPECT_EQ(platform::read_file(dir.path() / name).value(), mine) << name;
    }

    // With the limit gone, the same write succeeds, and the count of 5 shows it still left the
    // look-alike names alone.
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(longer))));
    EXPECT_EQ(platform::read_file(file).value(), longer);
    EXPECT_EQ(names_in(dir.path()).size(), 5u);
}

TEST(Files, FailuresCarryTheOsErrorText) {
    test_support::TempDir dir;
    const auto missing = dir.path() / "no" / "file";
    EXPECT_EQ(platform::read_file(missing).error().message, "No such file or directory (os error 2)");
    std::filesystem::create_directories(dir.path() / "folder");
    EXPECT_EQ(platform::write_file(dir.path() / "folder", {}).error().message, "Is a directory (os error 21)");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"folder"}) << "the new file is gone again";
}

TEST(Files, EntryExistsForFilesFoldersAndFollowedLinksOnly) {
    test_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    // The link names a path that was never created, so following it finds nothing.
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_TRUE(platform::entry_exists(dir.path() / "folder"));
    // entry_exists follows links, so a dangling link counts as absent even though the link itself
    // is on disk.
    EXPECT_FALSE(platform::entry_exists(dir.path() / "dangling"));
    EXPECT_FALSE(platform::entry_exists(dir.path() / "absent"));
}

TEST(Crypto, Sha256OfKnownInputs) {
    const std::string abc = "abc";
    const auto digest = platform::sha256(std::as_bytes(std::span(abc))).value();
    // Only the first and last bytes of the 32-byte digest are checked against the known value for
    // "abc".
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    test_support::TempDir dir;
    ASSERT_TRUE(platform::write_file(dir.path() / "abc", std::as_bytes(std::span(abc))));
    // Hashing the file must give the same digest as hashing the same bytes in memory.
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
    // user-dirs.dirs takes precedence over the Desktop default, and $HOME inside its quoted value
    // is replaced by HOME.
    const std::string dirs = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
    ASSERT_TRUE(platform::write_file(home.path() / ".config" / "user-dirs.dirs", std::as_bytes(std::span(dirs))));
    EXPECT_EQ(platform::desktop_dir(), home.path() / "桌面");
    // An empty value means no desktop folder at all, giving nullopt rather than a fallback.
    const std::string none = "XDG_DESKTOP_DIR=\"\"\n";
    ASSERT_TRUE(platform::write_file(home.path() / ".config" / "user-dirs.dirs", std::as_bytes(std::span(none))));
    EXPECT_EQ(platform::desktop_dir(), std::nullopt);
}

TEST(Threads, RunsTheBodyWithTheRequestedStack) {
    // 12 MiB of locals overflow the default 8 MiB stack; only the requested 16 MiB holds them.
    bool ran = false;
    const auto result = platform::run_on_thread_and_wait(16u << 20, "stack test", [&] {
        // volatile keeps the 12 MiB array and its writes from being removed by the optimizer, so
        // the stack really must hold it.
        volatile char big[12u << 20];
        big[0] = 1;
        // Writing to both ends touches the whole array's range, so a stack that is too small would
        // fault here.
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(ran);
}

TEST(Texts, ChildOutputDecodesInvalidSequencesAsReplacement) {
    // The valid multibyte character passes through unchanged, and each of the two invalid bytes
    // becomes its own replacement character.
    EXPECT_EQ(platform::decode_child_output("ok \xe4\xb8\xad \xff\xfe end"), "ok 中 \xEF\xBF\xBD\xEF\xBF\xBD end");
    // A multibyte sequence cut off at the end of the input becomes a single replacement character.
    EXPECT_EQ(platform::decode_child_output("\xe4\xb8"), "\xEF\xBF\xBD");
}

}  // namespace
