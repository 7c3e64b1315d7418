#pragma once
// The folders and files of the install in the user's home folder, and where npm is found.

#include <optional>
#include <string_view>

#include "installer/step_result.hpp"
#include "platform/platform.hpp"

namespace installer {

using platform::Path;

// Folder and file names of the install, joined onto the home folder.
inline constexpr std::string_view PRIVATE_NODE_DIR = ".stelvane-node";
inline constexpr std::string_view PRODUCT_DIR = ".stelvane";
inline constexpr std::string_view CONFIG_FILE = "stelvane.json";
inline constexpr std::string_view ENV_TEMPLATE_FILE = ".env.template";
inline constexpr std::string_view LAUNCHER_FILE = "stelvane-launcher.exe";
inline constexpr std::string_view ICON_FILE = "icon.ico";
// File names inside PRIVATE_NODE_DIR.
inline constexpr std::string_view NODE_EXE_FILE = "node.exe";
inline constexpr std::string_view NPM_CMD_FILE = "npm.cmd";
inline constexpr std::string_view NPX_CMD_FILE = "npx.cmd";
inline constexpr std::string_view PRODUCT_SHIM_FILE = "stelvane.cmd";

// The user's profile folder, or the empty path when the lookup fails (paths built on it are then
// relative to the wizard's current folder). Looked up afresh on every call.
Path user_home_dir();
// The user's desktop folder, or none when the lookup fails.
std::optional<Path> user_desktop_dir();

Path private_node_dir();  // user_home_dir() / PRIVATE_NODE_DIR
Path product_dir();       // user_home_dir() / PRODUCT_DIR

// The private npm.cmd when an entry of that name exists in PRIVATE_NODE_DIR, else the bare name.
Path npm_command_path();

// Creates `dir` with every missing folder above it; an existing folder is fine. Fails with
// "创建目录失败: " and the error text.
StepResult create_folder(const Path& dir);

}  // namespace installer
