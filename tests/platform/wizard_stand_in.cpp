// Stands in for the wizard at the window's close: it starts a detached program and a captured one
// (which starts a grandchild), and once both have reported in ends the way the window's close
// ends the wizard, with _Exit while the captured run is still being waited for.
// Arguments: <program> <captured record> <detached record>.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/platform.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    const std::filesystem::path program = argv[1];
    const std::string captured_record = argv[2];
    const std::string detached_record = argv[3];
    if (!platform::start_detached(program, std::vector<std::string>{"linger", detached_record})) return 65;
    std::thread install([&] {
        (void)platform::run_captured(program, std::vector<std::string>{"tree", captured_record});
    });
    install.detach();
    // Bounded: a child that never reports in ends the stand-in with a failure instead.
    for (int i = 0; i < 60000; ++i) {
        if (std::filesystem::exists(captured_record) && std::filesystem::exists(detached_record)) std::_Exit(0);
        ::usleep(1000);
    }
    return 66;
}
