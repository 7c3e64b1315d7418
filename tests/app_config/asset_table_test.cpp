/*
 * Checks app_config::AssetTable, which stores each page file as a Brotli stream under its request
 * path and decodes it on look-up. page_dist_files gives the built page files as a path-to-bytes
 * map and serves as the reference. The table must list exactly those paths and decode each back to
 * the same bytes. It must answer nothing for any path not stored verbatim or whose stream is
 * damaged, and it must hand out a separate buffer per look-up. The hash source tests recompute the
 * script's SHA-256 with OpenSSL and expect it, in Content-Security-Policy source form, for every
 * path.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app_config/asset_data.hpp"
#include "app_config/asset_table.hpp"
#include "page_dist.hpp"

namespace {

using app_config_test::page_dist_files;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds the hash source for a script: its SHA-256 digest, base64 encoded, between 'sha256- and a
// closing quote. The 32 digest bytes give 44 base64 characters, which fit in the 64-byte buffer
// together with the terminator EVP_EncodeBlock writes.
std::string expected_hash_source(const std::vector<std::uint8_t>& script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr), 1);
    unsigned char base64[64] = {};
    const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length)) +
           "'";
}

// The script's file name is not fixed, so it is found as the first path under /assets/ ending in
// .js. An empty result means there is none.
std::string script_path() {
    for (const auto& [path, content] : page_dist_files()) {
        if (path.starts_with("/assets/") && path.ends_with(".js")) return path;
    }
    return {};
}

TEST(AssetTable, HoldsExactlyThePageFilesAndDecodesEachToTheBuiltFile) {
    const auto files = page_dist_files();
    // Three files: the document, the logo and one script.
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.contains("/index.html"));
    ASSERT_TRUE(files.contains("/logo.png"));
    ASSERT_FALSE(script_path().empty());

    const app_config::AssetTable table = app_config::build_asset_table();
    std::vector<std::string> listed;
    for (const auto& asset : table.list()) listed.emplace_back(asset.request_path);
    std::ranges::sort(listed);
    std::vector<std::string> built;
    // built is not sorted, so it lines up with the sorted list only if page_dist_files yields its
    // paths in sorted order.
    for (const auto& [path, content] : files) built.push_back(path);
    EXPECT_EQ(listed, built);

    for (const auto& [path, content] : files) {
        const auto decoded = table.get(path);
        ASSERT_TRUE(decoded.has_value()) << path;
        EXPECT_EQ(*decoded, content) << path;
    }
}

TEST(AssetTable, DocumentStartsWithTheDoctypeAndCarriesTheTitle) {
    const auto document = app_config::build_asset_table().get("/index.html");
    ASSERT_TRUE(document.has_value());
    const std::string text = as_text(*document);
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>")) << text.substr(0, 40);
    EXPECT_NE(text.find("<title>Stelvane 安装器</title>"), std::string::npos);
    EXPECT_NE(text.find("src=\"" + script_path() + "\""), std::string::npos)
        << "the document names its script by the path the table stores it under";
}

TEST(AssetTable, LogoIsAPngOfTheBrandSize) {
    const auto logo = app_config::build_asset_table().get("/logo.png");
    ASSERT_TRUE(logo.has_value());
    ASSERT_GE(logo->size(), 24u);
    // The file must open with the eight-byte PNG signature.
    const std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(logo->data()), 8), signature);
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{(*logo)[at]} << 24 | std::uint32_t{(*logo)[at + 1]} << 16 |
               std::uint32_t{(*logo)[at + 2]} << 8 | std::uint32_t{(*logo)[at + 3]};
    };
    // After the signature come the IHDR chunk's 4-byte length and 4-byte type, so the width starts
    // at byte 16 and the height at byte 20, both big-endian. This is why at least 24 bytes are
    // required above.
    EXPECT_EQ(be32(16), 2391u);
    EXPECT_EQ(be32(20), 531u);
}

TEST(AssetTable, AnswersNothingForPathsThatAreNotExactlyStored) {
    const app_config::AssetTable table = app_config::build_asset_table();
    const std::string script = script_path();
    // Look-up is exact. A missing or extra leading slash, a change of case, a trailing slash or
    // space, a doubled slash or a missing extension all fail. The bare root and the assets folder
    // are not entries either.
    for (const std::string& path :
         {std::string("index.html"), std::string("/Index.html"), std::string("/index.html/"),
          std::string("/INDEX.HTML"), std::string(""), std::string("/"), std::string("/assets/"),
          std::string("/logo.png "), std::string("//index.html"), script.substr(1), script + "/",
          std::string("/logo")}) {
        EXPECT_FALSE(table.get(path).has_value()) << '"' << path << '"';
    }
}

TEST(AssetTable, StreamCutShortByOneByteGivesNothingAndOtherEntriesStillServe) {
    const auto entries = app_config::asset_data::entries();
    // Each round damages one entry by dropping the last byte of its stream and builds a table over
    // the damaged streams with the real global hash sources. Only that entry may fail, and it must
    // still fail on a second try. A failed decode therefore neither spoils the other entries nor
    // turns into an answer later.
    for (std::size_t cut = 0; cut < entries.size(); ++cut) {
        std::vector<std::vector<std::uint8_t>> copies;
        for (const auto& entry : entries) copies.emplace_back(entry.stored.begin(), entry.stored.end());
        copies[cut].pop_back();
        std::vector<app_config::AssetEntry> damaged;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            damaged.push_back({entries[i].request_path, copies[i]});
        }
        const app_config::AssetTable table(damaged, app_config::asset_data::global_hash_sources());

        EXPECT_FALSE(table.get(entries[cut].request_path).has_value()) << entries[cut].request_path;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i != cut) {
                EXPECT_TRUE(table.get(entries[i].request_path).has_value());
            }
        }
        EXPECT_FALSE(table.get(entries[cut].request_path).has_value()) << "second look-up";
    }
}

TEST(AssetTable, MalformedStreamsGiveNothing) {
    // decode_brotli must return no value for each of these rather than an empty or partial result.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {},                              // no stream at all
        {0xff, 0xff, 0xff, 0xff, 0xff},  // reserved window bits
        {0x1b, 0x00, 0x00},              // a header promising more than follows
    };
    for (const auto& stream : streams) EXPECT_FALSE(app_config::decode_brotli(stream).has_value());
}

TEST(AssetTable, TwoLookUpsGiveEqualIndependentBuffers) {
    const app_config::AssetTable table = app_config::build_asset_table();
    auto first = table.get("/index.html");
    const auto second = table.get("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // Different data addresses show each look-up yields its own buffer. Zeroing the first
    // therefore leaves the second, and the table's later answers, unchanged.
    EXPECT_NE(first->data(), second->data());
    const std::vector<std::uint8_t> before = *second;
    std::ranges::fill(*first, std::uint8_t{0});
    EXPECT_EQ(*second, before);
    EXPECT_EQ(*table.get("/index.html"), before) << "a changed answer must not reach the table";
}

TEST(AssetTable, ListGivesTheStoredStreamsInPlace) {
    const auto files = page_dist_files();
    const app_config::AssetTable table = app_config::build_asset_table();
    const auto listed = table.list();
    const auto entries = app_config::asset_data::entries();
    ASSERT_EQ(listed.size(), entries.size());
    // The list keeps the order of asset_data::entries and views the same stream bytes. Those bytes
    // differ from the built file but decode back to it.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].request_path, entries[i].request_path);
        EXPECT_EQ(listed[i].stored.data(), entries[i].stored.data()) << "referenced, not copied";
        const std::vector<std::uint8_t> stored(listed[i].stored.begin(), listed[i].stored.end());
        const auto& file = files.at(std::string(listed[i].request_path));
        EXPECT_NE(stored, file) << "stored bytes are the compressed stream";
        EXPECT_EQ(app_config::decode_brotli(stored), file);
    }
}

TEST(AssetTable, EveryPageHasExactlyTheScriptHashSource) {
    const auto script = app_config::build_asset_table().get(script_path());
    ASSERT_TRUE(script.has_value());
    const std::string expected = expected_hash_source(*script);
    // 8 characters for the opening quote and sha256-, 44 for the base64 of a 32-byte digest, and 1
    // for the closing quote make 53.
    ASSERT_EQ(expected.size(), 53u);

    const app_config::AssetTable table = app_config::build_asset_table();
    // Paths with no entry, and the empty path, still get the global source, so the global sources
    // do not depend on the path being stored.
    for (const std::string path : {"/index.html", "/logo.png", "/missing.html", ""}) {
        const auto sources = table.hash_sources(path);
        ASSERT_EQ(sources.size(), 1u) << path;
        EXPECT_EQ(sources[0].kind, framework::HashKind::script);
        EXPECT_EQ(sources[0].text, expected) << path;
    }
    // The script's own path also gets just the one source.
    EXPECT_EQ(table.hash_sources(script_path()).size(), 1u);
}

TEST(AssetTable, PageHashSourcesFollowTheGlobalOnes) {
    const framework::HashSource global[] = {{framework::HashKind::script, "'sha256-global'"}};
    const framework::HashSource own[] = {{framework::HashKind::style, "'sha256-own'"}};
    const app_config::PageHashSources pages[] = {{"/page.html", own}};
    // An empty entry list is accepted. A page's own sources are appended after the global ones,
    // and pages without their own get only the global ones.
    const app_config::AssetTable table({}, global, pages);
    EXPECT_EQ(table.hash_sources("/page.html"),
              (std::vector<framework::HashSource>{global[0], own[0]}));
    EXPECT_EQ(table.hash_sources("/other.html"), std::vector<framework::HashSource>{global[0]});
}

}  // namespace
