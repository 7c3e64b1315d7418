#pragma once
// The program's one command handler for page calls without a plugin prefix.

#include <memory>

#include "commands/install_state.hpp"
#include "framework/app_handle.hpp"
#include "framework/page_call.hpp"

namespace commands {

// The shared state as the framework's registry holds it.
using SharedInstallState = std::shared_ptr<InstallState>;

// Matches the name exactly: "get_status" and "start_install" become tasks on the async runtime
// (returns true at once); "launch_main_program" runs here and ends the process; any other name
// is released unanswered and false comes back, so that the framework rejects the call.
bool dispatch_command(framework::AppHandle& app, framework::PageCall call);

}  // namespace commands
