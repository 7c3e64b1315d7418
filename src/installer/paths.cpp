/*
 * Builds the install's paths on the profile folder, looked up anew on each call, and turns
 * folder-creation errors into step failures.
 */
#include "installer/paths.hpp"

#include "installer/child_output.hpp"

namespace installer {

Path user_home_dir() { return platform::profile_dir(); }

std::optional<Path> user_desktop_dir() { return platform::desktop_dir(); }

Path private_node_dir() { return user_home_dir() / PRIVATE_NODE_DIR; }

Path product_dir() { return user_home_dir() / PRODUCT_DIR; }

Path npm_command_path() {
    Path candidate = private_node_dir() / NPM_CMD_FILE;
    // Otherwise the bare name is left for the program search to resolve.
    if (platform::entry_exists(candidate)) return candidate;
    return Path(NPM_CMD_FILE);
}

StepResult create_folder(const Path& dir) {
    if (auto created = platform::create_folders(dir); !created) return fail_with("创建目录失败: ", created.error());
    return {};
}

}  // namespace installer
