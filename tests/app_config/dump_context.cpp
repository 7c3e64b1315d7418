// Writes what the Linux build's application context serves, so that the Windows build's context
// can be compared with it byte for byte under Wine: every listed asset decoded (assets/<request
// path>), the page interface scripts (scripts/0, scripts/1), and the hash sources of the document
// (hash_sources, one per line).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app_config/build_app_context.hpp"

namespace {

void write(const std::filesystem::path& file, const void* data, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_app_context <folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    auto context = app_config::app_context_thread_body(app_config::build_asset_table());
    if (!context) {
        std::fprintf(stderr, "dump_app_context: %s\n", context.error().c_str());
        return 1;
    }
    for (const framework::StoredAsset& asset : context->assets->list()) {
        const auto decoded = context->assets->get(asset.request_path);
        if (!decoded) {
            std::fprintf(stderr, "dump_app_context: %.*s does not decode\n",
                         static_cast<int>(asset.request_path.size()), asset.request_path.data());
            return 1;
        }
        write(out / "assets" / asset.request_path.substr(1), decoded->data(), decoded->size());
    }
    for (std::size_t i = 0; i < context->page_api_scripts.size(); ++i) {
        write(out / "scripts" / std::to_string(i), context->page_api_scripts[i].data(),
              context->page_api_scripts[i].size());
    }
    std::string hashes;
    for (const framework::HashSource& source : context->assets->hash_sources("/index.html")) {
        hashes += std::string(source.text) + "\n";
    }
    write(out / "hash_sources", hashes.data(), hashes.size());
    return 0;
}
