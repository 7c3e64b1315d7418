#include <string>

#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "installer/steps.hpp"

namespace installer {

StepResult set_npm_mirror() {
    const std::string args[] = {"config", "set", "registry", std::string(settings::NPM_MIRROR_URL)};
    const auto run = platform::run_captured(npm_command_path(), args);
    if (!run) return fail_with("npm 失败: ", run.error());
    if (run->exit_status != 0) return step_failure(trimmed_text(run->err));
    return {};
}

}  // namespace installer
