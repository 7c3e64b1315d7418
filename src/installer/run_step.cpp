/*
 * Maps a step index to one of the seven install steps and returns that step's result.
 */
#include "installer/services.hpp"
#include "installer/steps.hpp"

namespace installer {

StepResult run_step(std::uint8_t index) {
    switch (index) {
        case 0: return check_system();
        case 1: return provide_node_runtime();
        case 2: return put_runtime_on_path();
        case 3: return set_npm_mirror();
        case 4: return install_product();
        case 5: return write_env_template();
        case 6: return deploy_desktop_manager();
        // Any other index runs nothing and returns the empty result the steps give on success.
        default: return {};
    }
}

}  // namespace installer
