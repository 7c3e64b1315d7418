/*
 * open_page_and_start_launcher makes its starts through the callback it is given.
 * launch_main_program passes one that discards start_detached's result, then ends the process.
 */
#include "commands/launch.hpp"

#include <cstdlib>

#include "installer/services.hpp"
#include "installer/settings.hpp"

namespace commands {

void open_page_and_start_launcher(const ProgramStarter& start) {
    const std::string open_args[] = {"/c", "start", std::string(settings::LAUNCH_PAGE_URL)};
    start("cmd", open_args);
    const platform::Path launcher = installer::product_dir() / installer::LAUNCHER_FILE;
    if (platform::entry_exists(launcher)) start(launcher, {});
}

void launch_main_program() {
    open_page_and_start_launcher([](const platform::Path& program, std::span<const std::string> args) {
        (void)platform::start_detached(program, args);
    });
    // _Exit runs no atexit handlers or static destructors before the process ends.
    std::_Exit(0);
}

}  // namespace commands
