/*
 * Puts the installer application together and runs it. assemble registers the plugin, one shared
 * InstallState, the start-up hook and the command handler. make_context builds the AppContext on a
 * thread of its own, and run passes it to build; any failure on the way is fatal.
 */
#include "lib/run.hpp"

#include <memory>

#include "commands/dispatch.hpp"
#include "app_config/build_app_context.hpp"
#include "app_config/asset_table.hpp"
#include "framework/fatal.hpp"
#include "framework/shell_plugin.hpp"
#include "log/log.hpp"
#include "platform/platform.hpp"

namespace lib {
namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

}  // namespace

framework::AppContext make_context() {
    app_config::AssetTable assets = app_config::build_asset_table();
    // Preset to an error so that a body that never assigns still leaves an explanation.
    std::expected<framework::AppContext, std::string> made = std::unexpected(std::string("it did not run"));
    // Capturing by reference holds only because this call waits for the thread to end.
    const auto thread = platform::run_on_thread_and_wait(CONTEXT_THREAD_STACK, CONTEXT_THREAD_NAME, [&] {
        made = app_config::app_context_thread_body(std::move(assets));
    });
    // The thread result is checked first, since without a thread `made` still holds the preset
    // error.
    if (!thread) framework::fatal_error("unable to create thread with 8MiB stack: " + thread.error().message);
    if (!made) framework::fatal_error("the generated context failed during its creation: " + made.error());
    return std::move(*made);
}

std::expected<void, std::string> on_startup(framework::App&) {
    logging::info(logging::TARGET_LIB, "安装器启动");
    return {};
}

void assemble(framework::Builder& builder) {
    builder.plugin(framework::make_shell_plugin());
    builder.manage(std::make_shared<commands::InstallState>());
    builder.setup(&on_startup);
    builder.invoke_handler(&commands::dispatch_command);
}

void run() {
    framework::Builder builder;
    assemble(builder);
    auto app = std::move(builder).build(make_context());
    if (!app) framework::fatal_error("启动安装器失败: " + app.error());
    app->run();
}

}  // namespace lib
