// Compiles the page build output into the program: every file becomes one brotli stream under
// its request path, and each script gets a content-security-policy hash source.
//
//   stelvane_pack_assets <page dist folder> <generated .cpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "pack.hpp"

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws rather than returning, so any unreadable file ends the whole run through the catch in
    // main.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: stelvane_pack_assets <page dist folder> <generated .cpp>\n";
        return 2;
    }
    try {
        const std::filesystem::path dist = argv[1];
        std::vector<pack::PageFile> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
            if (!item.is_regular_file()) continue;
            // The request path is the file's path relative to the dist folder with forward slashes
            // and a leading "/": dist/assets/app.js becomes "/assets/app.js". Directories and
            // other non-regular entries are skipped.
            files.push_back({"/" + item.path().lexically_relative(dist).generic_string(),
                             read_file(item.path())});
        }
        if (files.empty()) throw std::runtime_error("no page files in " + dist.string());

        const std::filesystem::path out = argv[2];
        // The output is written beside the target and renamed over it only after a full, flushed
        // write. A failure leaves any earlier output as it was. The inner scope closes the stream
        // before the rename.
        const std::filesystem::path partial = out.string() + ".partial";
        {
            std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
            stream << pack::generate_source(pack::pack_files(std::move(files)));
            if (!stream.flush()) throw std::runtime_error("cannot write " + partial.string());
        }
        std::filesystem::rename(partial, out);
    } catch (const std::exception& error) {
        std::cerr << "stelvane_pack_assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
