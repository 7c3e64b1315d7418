/*
 * Serves compiled-in page files by request path and decodes each stored brotli stream only when it
 * is asked for. get finds the entry whose path matches exactly and decodes it into a new buffer.
 * list hands out the still-compressed bytes. hash_sources joins the global hash sources with any
 * hash sources of that page. The table holds only spans over data it does not own, so building it
 * copies nothing.
 */
#include "app_config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "app_config/asset_data.hpp"

namespace app_config {

namespace {

using DecoderState = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries,
                       std::span<const framework::HashSource> global_hash_sources,
                       std::span<const PageHashSources> page_hash_sources)
    : entries_(entries),
      global_hash_sources_(global_hash_sources),
      page_hash_sources_(page_hash_sources) {}

void AssetTable::setup(framework::AppHandle&) {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view request_path) const {
    // This is a linear search with an exact byte match. A path that is not found and a stream that
    // fails to decode both give nullopt.
    auto entry = std::ranges::find(entries_, request_path, &AssetEntry::request_path);
    if (entry == entries_.end()) return std::nullopt;
    return decode_brotli(entry->stored);
}

std::vector<framework::StoredAsset> AssetTable::list() const {
    std::vector<framework::StoredAsset> assets;
    assets.reserve(entries_.size());
    // Entries come back still compressed, in table order, each paired with its request path.
    for (const AssetEntry& entry : entries_) assets.push_back({entry.request_path, entry.stored});
    return assets;
}

std::vector<framework::HashSource> AssetTable::hash_sources(std::string_view request_path) const {
    // The global sources come first, then the page's own. build_asset_table passes no page list,
    // so tables it builds return only the global sources.
    std::vector<framework::HashSource> sources(global_hash_sources_.begin(),
                                               global_hash_sources_.end());
    auto page = std::ranges::find(page_hash_sources_, request_path, &PageHashSources::request_path);
    if (page != page_hash_sources_.end()) {
        sources.insert(sources.end(), page->sources.begin(), page->sources.end());
    }
    return sources;
}

AssetTable build_asset_table() {
    return AssetTable(asset_data::entries(), asset_data::global_hash_sources());
}

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    DecoderState state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                       &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    // The output buffer starts at the input length, at least 1 so that an empty stream still gives
    // the decoder room, and doubles while the decoder asks for more. A 100-byte stream that
    // decodes to 350 bytes grows the buffer 100, 200, 400, then shrinks it to 350.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 1));
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t available_out = out.size() - produced;
        std::uint8_t* next_out = out.data() + produced;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder advances next_out and shrinks available_out, so the bytes written so far are
        // the buffer size minus what is left.
        produced = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                out.resize(produced);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // resize may move the buffer, which is why next_out is worked out again from
                // produced at the top of each pass.
                out.resize(out.size() * 2);
                break;
            default:
                // A malformed stream, or one that ends before its last meta-block: the whole
                // input was given, so asking for more means it was cut short.
                return std::nullopt;
        }
    }
}

}  // namespace app_config
