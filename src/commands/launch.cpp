#include "commands/launch.hpp"

#include <cstdlib>
#include <string>

#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "platform/platform.hpp"

namespace commands {

void launch_main_program() {
    const std::string open_args[] = {"/c", "start", std::string(settings::LAUNCH_PAGE_URL)};
    (void)platform::start_detached("cmd", open_args);
    const platform::Path launcher = installer::product_dir() / installer::LAUNCHER_FILE;
    if (platform::entry_exists(launcher)) (void)platform::start_detached(launcher, {});
    std::_Exit(0);
}

}  // namespace commands
