#include "installer/child_output.hpp"

#include "text/text.hpp"

namespace installer {

std::string trimmed_text(std::string_view bytes) {
    const std::string decoded = platform::decode_child_output(bytes);
    return std::string(text::trim_white_space(decoded));
}

StepResult fail_with(std::string_view prefix, const platform::Error& error) {
    std::string message(prefix);
    message += error.message;
    return step_failure(std::move(message));
}

}  // namespace installer
