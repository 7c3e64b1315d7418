/*
 * Creates the web view's data folder through the platform layer, turning a failure into a message
 * that names the folder and gives the platform's reason.
 */
#include "framework/data_folder.hpp"

#include "platform/platform.hpp"

namespace framework {

std::expected<void, std::string> make_data_folder(const std::filesystem::path& dir) {
    if (auto made = platform::create_folders(dir); !made) {
        return std::unexpected("cannot create the web view's data folder " + platform::path_text(dir) + ": " +
                               made.error().message);
    }
    return {};
}

}  // namespace framework
