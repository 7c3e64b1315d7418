#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

void fatal_error(std::string_view message) {
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    std::_Exit(101);
}

}  // namespace framework
