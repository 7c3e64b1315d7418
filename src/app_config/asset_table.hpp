#pragma once
// The program's own pages, compiled in: each file stored as one brotli stream under the path the
// web view requests it by, plus the content-security-policy hash sources of the pages.
//
// The table refers to its data in place and never changes, so any thread may read it without a
// lock; each look-up decodes into a fresh buffer with decoder state of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/asset_provider.hpp"

namespace app_config {

struct AssetEntry {
    std::string_view request_path;  // "/" + the file's path in the page build output
    std::span<const std::uint8_t> stored;  // one complete brotli stream
};

struct PageHashSources {
    std::string_view request_path;
    std::span<const framework::HashSource> sources;
};

class AssetTable final : public framework::AssetProvider {
public:
    // The spans must outlive the table; the compiled-in data does.
    AssetTable(std::span<const AssetEntry> entries,
               std::span<const framework::HashSource> global_hash_sources,
               std::span<const PageHashSources> page_hash_sources = {});

    void setup(framework::AppHandle& app) override;
    std::optional<std::vector<std::uint8_t>> get(std::string_view request_path) const override;
    std::vector<framework::StoredAsset> list() const override;
    std::vector<framework::HashSource> hash_sources(std::string_view request_path) const override;

private:
    std::span<const AssetEntry> entries_;
    std::span<const framework::HashSource> global_hash_sources_;
    std::span<const PageHashSources> page_hash_sources_;
};

// The table over the page files compiled into the program. Makes no copy and decodes nothing.
AssetTable build_asset_table();

// Decodes one complete brotli stream into a buffer whose capacity starts at the stream's length
// and grows as the output needs; nothing when the stream is malformed or cut short.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

}  // namespace app_config
