#pragma once
// How child output and failures become the texts of a step.

#include <string>
#include <string_view>

#include "installer/step_result.hpp"
#include "platform/platform.hpp"

namespace installer {

// Child output decoded as text with the Unicode White_Space set removed at both ends.
std::string trimmed_text(std::string_view bytes);

// "<prefix><error text>", the common form of a step's failure text.
StepResult fail_with(std::string_view prefix, const platform::Error& error);

}  // namespace installer
