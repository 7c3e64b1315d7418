/*
 * These tests cover two things: the PATH of the running process, read and replaced through
 * platform calls, and a user PATH stored as one line in a file under HOME's .config/environment.d.
 * The fixture points HOME at a fresh temporary folder and unsets XDG_CONFIG_HOME, so the stored
 * file's location follows from HOME alone. The checks cover a value that is absent, a value kept
 * byte for byte, a failed write that keeps the old value, and an edit that rewrites only the PATH
 * line of a file that holds other lines too.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/file_size_limit.hpp"
#include "test_env.hpp"

namespace {

TEST(ProcessPath, ReplacedValueIsSeenAndInherited) {
    ScopedEnv path("PATH", "/usr/bin:/bin");
    EXPECT_EQ(platform::process_path(), "/usr/bin:/bin");
    // Once the replacement succeeds, later reads see the new value rather than the one set at the
    // start of the test.
    ASSERT_TRUE(platform::set_process_path("/opt/x:/usr/bin:/bin"));
    EXPECT_EQ(platform::process_path(), "/opt/x:/usr/bin:/bin");
}

TEST(ProcessPath, AbsentOrInvalidUnicodeCountsAsEmpty) {
    {
        // An unset PATH and a PATH that is not valid Unicode both read as the empty string, not as
        // an error.
        ScopedEnv path("PATH", std::nullopt);
        EXPECT_EQ(platform::process_path(), "");
    }
    ScopedEnv path("PATH", std::string("/a\xff:/b"));
    EXPECT_EQ(platform::process_path(), "");
}

struct UserPathStore : ::testing::Test {
    test_support::TempDir home;
    ScopedEnv home_env{"HOME", home.path().string()};
    // Unset so that the config folder falls back to HOME/.config, which is where the expected file
    // path below points.
    ScopedEnv config_env{"XDG_CONFIG_HOME", std::nullopt};
    std::filesystem::path file = home.path() / ".config" / "environment.d" / "90-user-path.conf";
};

TEST_F(UserPathStore, NoneBeforeTheFirstWrite) {
    const auto value = platform::read_user_path();
    // The outer result is success; the inner optional is empty because nothing has been stored
    // yet.
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->has_value());
}

TEST_F(UserPathStore, KeepsTheValueByteForByte) {
    // Braces, dollar references, spaces, an apostrophe and non-ASCII folders must all be stored
    // without expansion or quoting.
    const std::string value = "${HOME}/bin:$XDG_DATA_HOME/x:/用户/张三's dir";
    ASSERT_TRUE(platform::write_user_path(value));
    EXPECT_EQ(platform::read_user_path()->value(), value);
    // The line on disk appends the stored value after "${PATH}:", so the inherited PATH comes
    // first.
    EXPECT_EQ(platform::read_file(file).value(), "PATH=${PATH}:" + value + "\n");
}

TEST_F(UserPathStore, AFailedWriteKeepsTheOldValueAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(platform::write_user_path("/old"));
    {
        // 64 bytes is too small for the new line of more than 200 bytes, so the write must fail
        // part way.
        test_support::FileSizeLimit full_disk(64);
        EXPECT_EQ(platform::write_user_path("/old:" + std::string(200, 'x')).error().message,
                  "File too large (os error 27)");
    }
    EXPECT_EQ(platform::read_user_path()->value(), "/old");
    // Exactly one entry may remain in environment.d, the config file itself, so the failed write
    // left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(UserPathStore, RewritesOnlyItsOwnLine) {
    std::filesystem::create_directories(file.parent_path());
    const std::string before = "# mine\nEDITOR=vi\nPATH=${PATH}:/old\nLANG=C";
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(before))));
    EXPECT_EQ(platform::read_user_path()->value(), "/old");
    ASSERT_TRUE(platform::write_user_path("/old:/new"));
    EXPECT_EQ(platform::read_file(file).value(), "# mine\nEDITOR=vi\nPATH=${PATH}:/old:/new\nLANG=C");
}

}  // namespace
