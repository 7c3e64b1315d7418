#pragma once
// The launch button's command: the maker's page, the desktop manager, and the end of the wizard.

namespace commands {

// Opens the maker's page, starts the desktop manager when it is present and ends the process
// with exit code 0. Never returns.
[[noreturn]] void launch_main_program();

}  // namespace commands
