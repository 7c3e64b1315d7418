#include "platform/platform.hpp"

namespace platform {

// Standard error is where the Linux build's fatal errors are read; this layer has no dialog.
void show_fatal_error_dialog(std::string_view) {}

}  // namespace platform
