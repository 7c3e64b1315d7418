#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "platform/platform.hpp"

namespace platform {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, code);
}

Error last_os_error() { return Error{os_error_text(errno)}; }

Error error_from(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        return Error{os_error_text(ec.value())};
    }
    return Error{ec.message()};
}

}  // namespace platform
