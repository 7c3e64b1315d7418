// The folder operations on real folders, with the system's error texts.
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "platform/platform.hpp"
#include "test_env.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first. A failed ASSERT here ends only this helper, not the calling
// test.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(text))));
}

TEST(CreateFolders, MakesEveryMissingFolderAndAcceptsAnExistingOne) {
    test_support::TempDir dir;
    const fs::path deep = dir.path() / "a" / "b" / "c";
    ASSERT_TRUE(platform::create_folders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // A second call on a folder that already exists still succeeds.
    EXPECT_TRUE(platform::create_folders(deep));
}

TEST(CreateFolders, AFileInTheWayFailsWithItsErrorText) {
    test_support::TempDir dir;
    put(dir.path() / "file", "x");
    // A file at the target itself fails with the "File exists" text, while a file standing in as a
    // parent fails with "Not a directory".
    EXPECT_EQ(platform::create_folders(dir.path() / "file").error().message, "File exists (os error 17)");
    EXPECT_EQ(platform::create_folders(dir.path() / "file" / "below").error().message,
              "Not a directory (os error 20)");
}

TEST(RenameEntry, ReplacesAFileButNeverAFolder) {
    test_support::TempDir dir;
    put(dir.path() / "from", "new");
    put(dir.path() / "to", "old");
    // An existing file at the destination is replaced, and the source name is gone afterwards.
    ASSERT_TRUE(platform::rename_entry(dir.path() / "from", dir.path() / "to"));
    EXPECT_EQ(platform::read_file(dir.path() / "to").value(), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "from"));

    // An empty folder at the target too: the system alone would let a folder replace it.
    fs::create_directories(dir.path() / "folder");
    fs::create_directories(dir.path() / "empty");
    EXPECT_FALSE(platform::rename_entry(dir.path() / "folder", dir.path() / "empty"));
    EXPECT_FALSE(platform::rename_entry(dir.path() / "to", dir.path() / "empty"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_EQ(platform::read_file(dir.path() / "to").value(), "new");
}

TEST(RemoveFile, RemovesAReadOnlyFileButNoFolder) {
    test_support::TempDir dir;
    put(dir.path() / "read-only", "x");
    // Mode 0444 gives the file no write bit; removal must still succeed, since it depends on the
    // containing folder rather than the file.
    ASSERT_EQ(::chmod((dir.path() / "read-only").c_str(), 0444), 0);
    ASSERT_TRUE(platform::remove_file(dir.path() / "read-only"));
    EXPECT_FALSE(fs::exists(dir.path() / "read-only"));

    fs::create_directories(dir.path() / "folder");
    // remove_file refuses folders, and a missing entry gives the "No such file or directory" text.
    EXPECT_EQ(platform::remove_file(dir.path() / "folder").error().message, "Is a directory (os error 21)");
    EXPECT_EQ(platform::remove_file(dir.path() / "absent").error().message,
              "No such file or directory (os error 2)");
}

TEST(RemoveEmptyFolder, FailsWhileTheFolderHoldsEntries) {
    test_support::TempDir dir;
    put(dir.path() / "full" / "entry", "x");
    EXPECT_EQ(platform::remove_empty_folder(dir.path() / "full").error().message,
              "Directory not empty (os error 39)");
    // Once the only entry is removed, the same folder can be removed.
    ASSERT_TRUE(platform::remove_file(dir.path() / "full" / "entry"));
    ASSERT_TRUE(platform::remove_empty_folder(dir.path() / "full"));
    EXPECT_FALSE(fs::exists(dir.path() / "full"));
}

TEST(ListFolder, GivesTheFullPathOfEveryEntry) {
    test_support::TempDir dir;
    put(dir.path() / "file", "x");
    put(dir.path() / ".hidden", "x");
    fs::create_directories(dir.path() / "folder" / "inner");
    // The listing holds direct entries only, hidden ones included, each as a full path; inner, one
    // level down, must not appear.
    const auto listed = platform::list_folder(dir.path());
    ASSERT_TRUE(listed);
    // Compared as sets because the order of the listing is not fixed.
    EXPECT_EQ(std::set<fs::path>(listed->begin(), listed->end()),
              (std::set<fs::path>{dir.path() / "file", dir.path() / ".hidden", dir.path() / "folder"}));
    EXPECT_EQ(platform::list_folder(dir.path() / "absent").error().message,
              "No such file or directory (os error 2)");
    // Listing a plain file fails with "Not a directory" rather than returning an empty list.
    EXPECT_EQ(platform::list_folder(dir.path() / "file").error().message, "Not a directory (os error 20)");
}

}  // namespace
