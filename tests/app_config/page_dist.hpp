#pragma once
// The page build output that the program's asset table was packed from.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace app_config_test {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Request path ("/" + relative path) to file content.
inline std::map<std::string, std::vector<std::uint8_t>> page_dist_files() {
    const std::filesystem::path dist = STELVANE_PAGE_DIST_DIR;
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
        if (item.is_regular_file()) {
            files["/" + item.path().lexically_relative(dist).generic_string()] =
                read_bytes(item.path());
        }
    }
    return files;
}

}  // namespace app_config_test
