#pragma once
// The page packer's work, apart from reading and writing files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pack {

struct PageFile {
    std::string request_path;  // "/" + the path relative to the page build output, "/" separated
    std::vector<std::uint8_t> content;
};

struct PackedFile {
    std::string request_path;
    std::vector<std::uint8_t> stored;  // one brotli stream
};

struct PackedPages {
    std::vector<PackedFile> files;       // in request-path order
    std::vector<std::string> script_hash_sources;  // one per ".js" file, in request-path order
};

// Brotli at the highest quality with a 4 MiB window.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> content);

// "'sha256-" + base64(SHA-256(content)) + "'".
std::string script_hash_source(std::span<const std::uint8_t> content);

PackedPages pack_files(std::vector<PageFile> files);

// The C++ source that defines app_config::asset_data over the packed pages.
std::string generate_source(const PackedPages& pages);

}  // namespace pack
