/*
 * Checks the two text parsers against fixed tables. parse_semantic_version returns an optional
 * SemanticVersion, which is compared whole. parse_url returns an optional split URL, whose text,
 * scheme, host, port and path are compared one by one. Every assertion streams its input, so a
 * failing row names itself.
 */
#include <gtest/gtest.h>

#include "app_config/semver.hpp"
#include "app_config/url.hpp"

namespace {

TEST(SemanticVersion, ParsesValidVersions) {
    struct Case {
        std::string_view text;
        framework::SemanticVersion version;
    };
    // The last row is the largest unsigned 64-bit value, so the major number must fill a full 64
    // bits; the rejected list holds the value one above it.
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
        {"1.2.3-0.3.7", {1, 2, 3, "0.3.7", ""}},
        {"1.2.3-x-y-z.--", {1, 2, 3, "x-y-z.--", ""}},
        {"1.2.3+build.007", {1, 2, 3, "", "build.007"}},
        {"1.2.3-rc.1+sha-5114f85", {1, 2, 3, "rc.1", "sha-5114f85"}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        const auto parsed = app_config::parse_semantic_version(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.version) << c.text;
    }
}

TEST(SemanticVersion, RejectsInvalidVersions) {
    // Leading zeros are refused in the three numbers and in a numeric pre-release identifier
    // ("1.0.0-01"), yet "1.2.3-0.3.7" and "+build.007" above are accepted. Empty parts, empty
    // dot-separated identifiers, underscores, spaces, a "v" prefix, signs and a wrong part count
    // are refused as well.
    for (const std::string_view text :
         {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.00", "v1.0.0", " 1.0.0", "1.0.0 ",
          "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "1.0.0+a..b", "-1.0.0",
          "1.-0.0", "18446744073709551616.0.0", "1..0", "a.b.c"}) {
        EXPECT_FALSE(app_config::parse_semantic_version(text).has_value()) << '"' << text << '"';
    }
}

TEST(Url, SplitsAbsoluteUrls) {
    struct Case {
        std::string_view text;
        std::string scheme, host;
        std::optional<std::uint16_t> port;
        std::string path;
    };
    // With no "//" authority, as in the mailto row, the host is empty and the path is everything
    // after the scheme's colon. With an authority but no path, the path becomes "/".
    const Case cases[] = {
        {"http://localhost:1421/", "http", "localhost", 1421, "/"},
        {"http://localhost:1421", "http", "localhost", 1421, "/"},
        {"https://example.org/a/b.html", "https", "example.org", std::nullopt, "/a/b.html"},
        {"app://localhost/index.html", "app", "localhost", std::nullopt, "/index.html"},
        {"mailto:someone@example.org", "mailto", "", std::nullopt, "someone@example.org"},
    };
    for (const Case& c : cases) {
        const auto url = app_config::parse_url(c.text);
        ASSERT_TRUE(url.has_value()) << c.text;
        // text holds the whole input unchanged, next to its split parts.
        EXPECT_EQ(url->text, c.text);
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrl) {
    // Refused: no scheme, spaces in host or scheme, a port above the uint16_t range (99999) or
    // with letters, and an unclosed bracket.
    for (const std::string_view text :
         {"", "//localhost:1421/", "/index.html", "http://local host/", "http://localhost:99999/",
          "http://localhost:12a/", "ht tp://x/", "http://[::1/"}) {
        EXPECT_FALSE(app_config::parse_url(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
