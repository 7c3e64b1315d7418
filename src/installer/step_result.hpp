#pragma once
// The outcome of one install step: success, or failure with one text for the user (as a rule
// Simplified Chinese; it can be empty when a failing child wrote nothing but white space).

#include <expected>
#include <string>

namespace installer {

using StepResult = std::expected<void, std::string>;

inline StepResult step_failure(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace installer
