#pragma once
// The web views' data folder, made the same way by every backend: when the web engine starts
// (not before the window system is there, so that a program that cannot show a window leaves
// nothing behind), and kept when the program ends.

#include <expected>
#include <filesystem>
#include <string>

namespace framework {

// Makes the folder and those above it. A folder that cannot be made is a start-up failure,
// whose text names it: without it one engine keeps nothing a page stores and the other does not
// start at all, later and with a text that says less.
std::expected<void, std::string> make_data_folder(const std::filesystem::path& dir);

}  // namespace framework
