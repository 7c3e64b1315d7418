#pragma once
// The launch button's command: the maker's page, the desktop manager, and the end of the wizard.

#include <functional>
#include <span>
#include <string>

#include "platform/platform.hpp"

namespace commands {

// Starts one program without waiting for it; a failure to start is ignored.
using ProgramStarter = std::function<void(const platform::Path& program, std::span<const std::string> args)>;

// What the launch starts, in its order: first the maker's page through `cmd /c start`, then the
// desktop manager without arguments, only when an entry exists at its path.
void open_page_and_start_launcher(const ProgramStarter& start);

// Opens the maker's page, starts the desktop manager when it is present and ends the process
// with exit code 0. Never returns.
[[noreturn]] void launch_main_program();

}  // namespace commands
