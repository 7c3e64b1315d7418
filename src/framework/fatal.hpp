#pragma once
// A fatal error: the message goes to standard error and, on Windows, into the "Error" dialog;
// once that is dismissed the process ends with exit code 101 at once, without running destructors
// that other threads may still be using. Every start-up failure ends here, so that each is shown
// exactly once, whether or not a window backend has started.

#include <string_view>

namespace framework {

[[noreturn]] void fatal_error(std::string_view message);

}  // namespace framework
