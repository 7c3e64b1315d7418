#include <array>
#include <optional>
#include <string>

#include "installer/product_config.hpp"
#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace installer {
namespace {

inline constexpr std::string_view PACKAGE_NAME = "stelvane";
inline constexpr std::string_view GATEWAY_PORT = "18790";

}  // namespace

StepResult install_product() {
    const Path node_dir = private_node_dir();
    const std::array<std::string, 5> npm_args{"install", "-g", std::string(PACKAGE_NAME),
                                              "--prefix", platform::path_text(node_dir)};
    if (StepResult npm = run_outcome(platform::run_captured(npm_command_path(), npm_args), "npm 失败: ", "");
        !npm) {
        return npm;
    }

    // Without the shim there is nothing to onboard or register; the package itself is in place.
    const Path shim = node_dir / PRODUCT_SHIM_FILE;
    if (!platform::entry_exists(shim)) return {};

    // Never logged nor handed to a child: it only goes back into the file.
    const std::optional<std::string> earlier_token = stored_gateway_token();
    const std::array<std::string, 10> onboard_args{
        "onboard",       "--non-interactive", "--accept-risk",           "--mode",
        "local",         "--gateway-port",    std::string(GATEWAY_PORT), "--skip-channels",
        "--skip-skills", "--skip-health"};
    const auto onboard = platform::run_captured(shim, onboard_args);
    if (!onboard) return fail_with("onboard 失败: ", onboard.error());
    if (onboard->exit_status != 0) {
        logging::warn(logging::TARGET_INSTALLER, "stelvane onboard 返回警告");
    }

    rewrite_product_config(earlier_token);

    logging::info(logging::TARGET_INSTALLER, "注册 Gateway 计划任务...");
    const std::array<std::string, 2> gateway_args{"gateway", "install"};
    // The service registration is best effort: the assistant can still be started by hand.
    (void)platform::run_captured(shim, gateway_args, platform::RunOptions{.no_window = true});
    return {};
}

}  // namespace installer
