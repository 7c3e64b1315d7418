// The configuration rewrite on the real file in a temporary home.

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/product_config.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::TempHome;

class ConfigFile : public testing::Test {
protected:
    TempHome home;
    fs::path dir() const { return home.path() / ".stelvane"; }
    fs::path config() const { return dir() / "stelvane.json"; }
    fs::path staged() const { return dir() / "stelvane.json.tmp"; }

    std::string token() const {
        return json::parse(test_support::read_text(config()))["gateway"]["auth"]["token"];
    }
};

TEST_F(ConfigFile, IsReplacedWholeAndReadableByTheUserOnly) {
    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"none"},"port":18790}})");
    fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);

    installer::rewrite_product_config();

    const std::string text = test_support::read_text(config());
    EXPECT_TRUE(text.starts_with("{\n  \"agents\": {")) << text;
    EXPECT_EQ(json::parse(text)["gateway"]["port"], 18790);
    EXPECT_EQ(token().size(), 64u);
    EXPECT_EQ(fs::status(config()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(staged()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(ConfigFile, KeepsItsTokenOnTheNextRunAndGetsANewOneAfterAReset) {
    test_support::write_text(config(), "{}");
    installer::rewrite_product_config();
    const std::string first = token();
    installer::rewrite_product_config();
    EXPECT_EQ(token(), first);

    test_support::write_text(config(), R"({"gateway":{"auth":{"mode":"none"}}})");
    installer::rewrite_product_config();
    EXPECT_NE(token(), first);
    EXPECT_EQ(token().size(), 64u);
}

TEST_F(ConfigFile, StaysMissingWhenTheOnboardingWroteNone) {
    installer::rewrite_product_config();
    EXPECT_FALSE(fs::exists(dir()));

    fs::create_directories(dir());
    installer::rewrite_product_config();
    EXPECT_TRUE(fs::is_empty(dir()));
}

std::string nested_arrays(std::size_t depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

struct Untouched {
    const char* name;
    std::string bytes;
    friend void PrintTo(const Untouched& c, std::ostream* os) { *os << c.name; }
};

class ConfigFileUntouched : public ConfigFile, public testing::WithParamInterface<Untouched> {};

TEST_P(ConfigFileUntouched, KeepsEveryByte) {
    test_support::write_text(config(), GetParam().bytes);
    installer::rewrite_product_config();
    EXPECT_EQ(test_support::read_text(config()), GetParam().bytes);
    EXPECT_FALSE(fs::exists(staged()));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigFileUntouched,
    testing::Values(Untouched{"invalid_json", "{\"gateway\": {\"auth\": {\"mode\": \"none\"}}"},
                    Untouched{"invalid_utf8", "{\"name\": \"caf\xe9\"}"},
                    Untouched{"empty_file", ""},
                    Untouched{"top_level_array", "[{\"gateway\": {}}]"},
                    Untouched{"gateway_text", "{\"gateway\": \"local\"}"},
                    Untouched{"hundred_thousand_levels", nested_arrays(100000)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConfigFile, KeepsTheOldFileWhenTheNewOneCannotBeStaged) {
    const std::string old = R"({"gateway":{"auth":{"mode":"none"}}})";
    test_support::write_text(config(), old);
    // A folder with content under the staging name: the new text has nowhere to go.
    test_support::write_text(staged() / "occupied", "x");

    installer::rewrite_product_config();

    EXPECT_EQ(test_support::read_text(config()), old);
    EXPECT_TRUE(fs::exists(staged() / "occupied"));
}

TEST_F(ConfigFile, ReplacesAStaleStagingFileLeftByAnEarlierRun) {
    test_support::write_text(config(), "{}");
    test_support::write_text(staged(), "stale");
    fs::permissions(staged(), fs::perms::all);

    installer::rewrite_product_config();

    EXPECT_FALSE(fs::exists(staged()));
    EXPECT_EQ(token().size(), 64u);
    EXPECT_EQ(fs::status(config()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
