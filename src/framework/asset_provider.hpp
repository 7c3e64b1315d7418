#pragma once
// What the framework asks of the provider of the program's own pages (the app:// scheme).
// A provider is immutable once built: any thread may call its look-ups without a lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/app_handle.hpp"

namespace framework {

enum class HashKind { script, style };

// A content-security-policy hash source, e.g. "'sha256-…'". The text lives as long as the
// provider that handed it out.
struct HashSource {
    HashKind kind;
    std::string_view text;

    bool operator==(const HashSource&) const = default;
};

// One entry as stored, not decoded. Both views live as long as the provider.
struct StoredAsset {
    std::string_view request_path;
    std::span<const std::uint8_t> stored;
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;

    // Called once when the application starts, before any page is requested.
    virtual void setup(AppHandle& app) = 0;

    // The decoded content of the entry whose request path (leading "/" included) equals
    // `request_path` exactly, in a new buffer owned by the caller; nothing when there is no such
    // entry or its content cannot be decoded.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view request_path) const = 0;

    // Every entry with its stored bytes.
    virtual std::vector<StoredAsset> list() const = 0;

    // The hash sources that apply to the page at `request_path`: the global ones, then the
    // page's own.
    virtual std::vector<HashSource> hash_sources(std::string_view request_path) const = 0;
};

}  // namespace framework
