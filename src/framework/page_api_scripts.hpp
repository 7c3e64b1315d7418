#pragma once
// The page interface scripts the framework adds to every web view, in the order they run: the
// framework's own global interface (the files of js/core, joined at build time), then the shell
// plugin's (js/shell.js). The texts are compiled into the program from those files and live for
// the whole process.

#include <array>
#include <string_view>

namespace framework {

extern const std::array<std::string_view, 2> PAGE_API_SCRIPTS;

}  // namespace framework
