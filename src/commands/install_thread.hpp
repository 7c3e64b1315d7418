#pragma once
// Starting an install and the body of the install thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "commands/install_state.hpp"
#include "installer/step_result.hpp"

namespace commands {

// Runs one step by index; the program uses installer::run_step, tests their own.
using StepRunner = std::function<installer::StepResult(std::uint8_t index)>;

// Stands in for a step's failure text when the step gave an empty one, so that a failed install
// always ends with a non-empty error.
inline constexpr std::string_view EMPTY_FAILURE_TEXT = "步骤失败，未给出原因";

// Begins the failure text of a step that threw, before the exception's own text.
inline constexpr std::string_view STEP_EXCEPTION_PREFIX = "步骤异常: ";

// Resets the state to seven pending stages with no error and not done, then starts one detached
// install thread and returns without waiting for any step. While an earlier install thread still
// runs it starts none and leaves that install's state alone.
void start_install(const std::shared_ptr<InstallState>& state, StepRunner runner);

// The install thread's body: marks each stage running, runs its step with no lock held, then
// marks it done, or failed with the step's text (also stored as `error`) and stops. A step that
// throws fails its stage with STEP_EXCEPTION_PREFIX and the exception's text; a poisoned lock
// (PoisonedLock) ends the thread without touching `error` or `done`.
void run_install_stages(std::vector<InstallStep> steps, std::shared_ptr<InstallState> state,
                        const StepRunner& runner);

}  // namespace commands
