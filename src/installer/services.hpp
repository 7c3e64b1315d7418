#pragma once
// What the seven install steps share: the folders and files of the install, where npm is found,
// the test for a usable Node.js, and how child output and failures become texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct MinNodeVersion {
    std::uint32_t major;
    std::uint32_t minor;
};
inline constexpr MinNodeVersion MIN_NODE_VERSION{22, 16};

// The user's profile folder, or the empty path when the lookup fails (paths built on it are then
// relative to the wizard's current folder). Looked up afresh on every call.
Path user_home_dir();
// The user's desktop folder, or none when the lookup fails.
std::optional<Path> user_desktop_dir();

Path private_node_dir();  // user_home_dir() / PRIVATE_NODE_DIR
Path product_dir();       // user_home_dir() / PRODUCT_DIR

// The private npm.cmd when an entry of that name exists in PRIVATE_NODE_DIR, else the bare name.
Path npm_command_path();
// Whether the `node` the program search finds reports a version of at least MIN_NODE_VERSION.
bool node_version_ok();
// The unsigned 32-bit numbers among the "."-separated pieces of `text`, in order.
std::vector<std::uint32_t> parse_version_numbers(std::string_view text);

// Child output decoded as text with the Unicode White_Space set removed at both ends.
std::string trimmed_text(std::string_view bytes);

// "<prefix><error text>", the common form of a step's failure text.
StepResult fail_with(std::string_view prefix, const platform::Error& error);

// Creates `dir` with every missing folder above it; an existing folder is fine. Fails with
// "创建目录失败: " and the error text.
StepResult create_folder(const Path& dir);

}  // namespace installer
