/*
 * Turns captured child runs into step results: output is decoded and trimmed for failure texts,
 * and a run succeeds only when it started and exited with status 0.
 */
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

RunResult run_powershell(const std::string& command) {
    const std::string args[] = {"-NoProfile", "-Command", command};
    return platform::run_captured("powershell", args);
}

StepResult run_outcome(const RunResult& run, std::string_view run_prefix, std::string_view exit_prefix) {
    if (!run) return fail_with(run_prefix, run.error());
    if (run->exit_status != 0) return step_failure(std::string(exit_prefix) + trimmed_text(run->err));
    return {};
}

}  // namespace installer
