#pragma once
// The seven install steps, in the order of the install, and the one entry that runs them.

#include <cstdint>

#include "installer/step_result.hpp"

namespace installer {

StepResult check_system();              // 0: Windows version, memory, free disk space
StepResult provide_node_runtime();      // 1: the private Node.js runtime
StepResult put_runtime_on_path();       // 2: process PATH and user-level PATH
StepResult set_npm_mirror();            // 3: npm registry mirror
StepResult install_product();           // 4: package, onboarding, configuration, gateway service
StepResult write_env_template();        // 5: the environment-variable template
StepResult deploy_desktop_manager();    // 6: launcher, icon and desktop shortcut

// Runs step `index` (0 to 6) on the calling thread; any other index succeeds at once.
StepResult run_step(std::uint8_t index);

}  // namespace installer
