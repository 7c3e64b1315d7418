#pragma once
// How child output and failures become the texts of a step.

#include <expected>
#include <string>
#include <string_view>

#include "installer/step_result.hpp"
#include "platform/platform.hpp"

namespace installer {

// Child output decoded as text with the Unicode White_Space set removed at both ends.
std::string trimmed_text(std::string_view bytes);

// "<prefix><error text>", the common form of a step's failure text.
StepResult fail_with(std::string_view prefix, const platform::Error& error);

using RunResult = std::expected<platform::RunOutput, platform::Error>;

// A captured run of "powershell" with the items "-NoProfile", "-Command" and `command`.
RunResult run_powershell(const std::string& command);

// A captured run as a step's outcome: a run failure gives "<run_prefix><error text>", a non-zero
// exit status "<exit_prefix><trimmed standard error>", exit status 0 success.
StepResult run_outcome(const RunResult& run, std::string_view run_prefix, std::string_view exit_prefix);

}  // namespace installer
