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

// The parts of run, in its order. assemble puts the shell plugin, the one shared InstallState,
// on_startup and dispatch_command into the builder. make_context makes the AppContext on the
// context-creation thread (8 MiB stack, CONTEXT_THREAD_NAME) and waits for it; a thread the system
// refuses, or a context that fails, is start-up's fatal error.
inline constexpr const char* CONTEXT_THREAD_NAME = "create context";
void assemble(framework::Builder& builder);
framework::AppContext make_context();

}  // namespace lib
