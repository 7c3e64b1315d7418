// The configuration rewrite on the real file in a temporary home.

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/product_config.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::TempHome;

// Each test gets a fresh temporary home, and the configuration lives in a hidden folder under it.
// entries_in_dir counts what is left in that folder, so a test can see that no side file remained
// after the rewrite.
class ConfigFile : public testing::Test {
protected:
    TempHome home;
    fs::path dir() const { return home.path() / ".stelvane"; }
    fs::path config() const { return dir() / "stelvane.json"; }
    std::size_t entries_in_dir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()));
    }

    // Parses the file again on every call, so it always reflects what is on disk at that moment.
    std::string token() const {
        return json::parse(test_support::read_text(config()))["gateway"]["auth"]["token"];
    }
};

// The starting file is readable by group and others. After the rewrite only the owner may read and
// write it, the port member survives, and the text starts with the indented agents member. A
// single folder entry shows the file was replaced whole without a leftover.
TEST_F(ConfigFile, IsReplacedWholeAndReadableByTheUserOnly) {
    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"none"},"port":18790}})");
    fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);

    // Passing no earlier token means a fresh one is drawn when the file has none to keep.
    installer::rewrite_product_config(std::nullopt);

    const std::string text = test_support::read_text(config());
    EXPECT_TRUE(text.starts_with("{\n  \"agents\": {")) << text;
    EXPECT_EQ(json::parse(text)["gateway"]["port"], 18790);
    EXPECT_EQ(token().size(), 64u);
    EXPECT_EQ(fs::status(config()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries_in_dir(), 1u);
}

// The second rewrite keeps the first token because the file now holds token authentication.
// Resetting auth mode to "none" makes the third rewrite draw a different 64-digit token.
TEST_F(ConfigFile, KeepsItsTokenOnTheNextRunAndGetsANewOneAfterAReset) {
    test_support::write_text(config(), "{}");
    installer::rewrite_product_config(std::nullopt);
    const std::string first = token();
    installer::rewrite_product_config(std::nullopt);
    EXPECT_EQ(token(), first);

    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"none"}}})");
    installer::rewrite_product_config(std::nullopt);
    EXPECT_NE(token(), first);
    EXPECT_EQ(token().size(), 64u);
}

// Without a configuration file the rewrite creates neither the folder nor, when the folder already
// exists, any file inside it.
TEST_F(ConfigFile, StaysMissingWhenTheOnboardingWroteNone) {
    installer::rewrite_product_config(std::nullopt);
    EXPECT_FALSE(fs::exists(dir()));

    fs::create_directories(dir());
    installer::rewrite_product_config(std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir()));
}

// Builds an object holding depth opening brackets followed by depth closing ones. For example,
// depth 2 gives {"a":[[]]}.
std::string nested_arrays(std::size_t depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

struct Untouched {
    const char* name;
    std::string bytes;
    friend void PrintTo(const Untouched& c, std::ostream* os) { *os << c.name; }
};

class ConfigFileUntouched : public ConfigFile, public testing::WithParamInterface<Untouched> {};

// A document the rewrite refuses must stay byte for byte as it was, and no side file may appear.
TEST_P(ConfigFileUntouched, KeepsEveryByte) {
    test_support::write_text(config(), GetParam().bytes);
    installer::rewrite_product_config(std::nullopt);
    EXPECT_EQ(test_support::read_text(config()), GetParam().bytes);
    EXPECT_EQ(entries_in_dir(), 1u);
}

// The last case gives the string length 52 explicitly so the NUL and the JSON after it stay part
// of the bytes. Built from a plain C string, the text would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigFileUntouched,
    testing::Values(Untouched{"invalid_json", "{\"gateway\": {\"auth\": {\"mode\": \"none\"}}"},
                    Untouched{"invalid_utf8", "{\"name\": \"caf\xe9\"}"},
                    Untouched{"empty_file", ""},
                    Untouched{"top_level_array", "[{\"gateway\": {}}]"},
                    Untouched{"gateway_text", "{\"gateway\": \"local\"}"},
                    Untouched{"hundred_thousand_levels", nested_arrays(100000)},
                    Untouched{"nul_before_more_json",
                              std::string("{\"gateway\":{\"auth\":{\"mode\":\"none\"}}}\0{\"backup\":true}", 52)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The inner block bounds the life of full_disk, so the rewrite runs only while the limit of 64
// holds. Afterwards the old text must be intact, and the single folder entry shows the unfinished
// new file was removed.
TEST_F(ConfigFile, KeepsTheOldFileWhenTheNewOneCannotBeWrittenOut) {
    const std::string old = R"({"gateway":{"auth":{"mode":"none"}}})";
    test_support::write_text(config(), old);
    {
        test_support::FileSizeLimit full_disk(64);
        installer::rewrite_product_config(std::nullopt);
    }
    EXPECT_EQ(test_support::read_text(config()), old);
    EXPECT_EQ(entries_in_dir(), 1u) << "the new file is gone again";
}

// Files whose names look like temporary copies belong to the user. The rewrite must neither
// overwrite nor delete them, so the folder ends with these three plus the configuration.
TEST_F(ConfigFile, LeavesFilesWithTemporaryLookingNamesAlone) {
    test_support::write_text(config(), "{}");
    for (const char* name : {"stelvane.json.tmp", ".stelvane.json.new", "stelvane.json.new"}) {
        test_support::write_text(dir() / name, "the user's own");
    }
    installer::rewrite_product_config(std::nullopt);
    EXPECT_EQ(token().size(), 64u);
    for (const char* name : {"stelvane.json.tmp", ".stelvane.json.new", "stelvane.json.new"}) {
        EXPECT_EQ(test_support::read_text(dir() / name), "the user's own") << name;
    }
    EXPECT_EQ(entries_in_dir(), 4u);
}

// When the configuration path is a symbolic link, the target receives the new content with its own
// member kept. The link itself stays a link, and no extra file appears beside the target.
TEST_F(ConfigFile, IsWrittenThroughALinkThatStaysALink) {
    const fs::path kept = home.path() / "dotfiles" / "stelvane.json";
    test_support::write_text(kept, R"({"mine":1})");
    fs::create_directories(dir());
    fs::create_symlink(kept, config());

    installer::rewrite_product_config(std::nullopt);

    EXPECT_TRUE(fs::is_symlink(config()));
    const json doc = json::parse(test_support::read_text(kept));
    EXPECT_EQ(doc["mine"], 1);
    EXPECT_EQ(doc["gateway"]["auth"]["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()), 1);
}

// A file without token authentication takes the earlier token passed in, not a freshly drawn one.
TEST_F(ConfigFile, KeepsTheEarlierTokenWhenTheFileHasNone) {
    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"none"}}})");
    installer::rewrite_product_config("earlier-token");
    EXPECT_EQ(token(), "earlier-token");
}

}  // namespace
