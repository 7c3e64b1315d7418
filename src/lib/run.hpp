#pragma once
// Start-up: the one place where the wizard is put together on the framework.

#include <expected>
#include <string>

#include "framework/builder.hpp"

namespace lib {

// Assembles the application (shell plugin, the shared install state, the start-up hook, the
// command handler, the context made on its own thread) and runs it. Never returns: the process
// ends in the event loop, in launch_main_program, or by a fatal error with exit code 101.
[[noreturn]] void run();

// The start-up hook: logs that the wizard has started. Never fails.
std::expected<void, std::string> on_startup(framework::App& app);

}  // namespace lib
