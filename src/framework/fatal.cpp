/*
 * Writes the message to standard error, flushes all output, shows it through the platform dialog,
 * then exits at once with code 101.
 */
#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"

namespace framework {

void fatal_error(std::string_view message) {
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    platform::show_fatal_error_dialog(message);
    std::_Exit(101);
}

}  // namespace framework
