// Weak stand-ins for steps whose implementation has not been linked in yet.
#include "installer/steps.hpp"

namespace installer {
namespace {
StepResult pending() { return step_failure("未实现"); }
}  // namespace

[[gnu::weak]] StepResult check_system() { return pending(); }
[[gnu::weak]] StepResult provide_node_runtime() { return pending(); }
[[gnu::weak]] StepResult put_runtime_on_path() { return pending(); }
[[gnu::weak]] StepResult set_npm_mirror() { return pending(); }
[[gnu::weak]] StepResult install_product() { return pending(); }
[[gnu::weak]] StepResult write_env_template() { return pending(); }
[[gnu::weak]] StepResult deploy_desktop_manager() { return pending(); }

}  // namespace installer
