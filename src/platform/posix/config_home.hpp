#pragma once
// The user's configuration folder: XDG_CONFIG_HOME, else .config in the profile folder.

#include "platform/platform.hpp"

namespace platform::posix {

Path config_home();

}  // namespace platform::posix
