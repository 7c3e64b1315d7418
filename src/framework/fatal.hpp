#pragma once
// A fatal error: the message goes to standard error and the process ends with exit code 101 at
// once, without running destructors that other threads may still be using.

#include <string_view>

namespace framework {

[[noreturn]] void fatal_error(std::string_view message);

}  // namespace framework
