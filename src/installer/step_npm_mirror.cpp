/*
 * Step 3 points npm's registry at the configured mirror through npm config set, using the private
 * runtime's npm when it exists.
 */
#include <string>

#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "installer/steps.hpp"

namespace installer {

StepResult set_npm_mirror() {
    const std::string args[] = {"config", "set", "registry", std::string(settings::NPM_MIRROR_URL)};
    return run_outcome(platform::run_captured(npm_command_path(), args), "npm 失败: ", "");
}

}  // namespace installer
